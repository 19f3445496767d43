#pragma once
// The interface's own font: the system's CJK face cut down at build time to the characters of the
// client's texts, with an extra cut of GB 2312's other hanzi for the backend's texts. Drawing then
// touches a few hundred kilobytes instead of two 20 MB collections; rarer characters fall back to
// the system's fonts.

namespace tavro {

inline constexpr char kInterfaceFontFamily[] = "Tavro Sans"; // Theme.fontFamily names it too

// Registers the bundled faces (both cuts, regular and bold, and the icon font) and makes the family
// the application's default, so plain Text items use it as well. Called before the first window.
// False when the build carries no interface faces.
bool installInterfaceFont();

} // namespace tavro
