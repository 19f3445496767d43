#include "platform/system_commands.h"

namespace tavro::platform {
namespace {
std::shared_ptr<SystemCommands> &slot() {
    static std::shared_ptr<SystemCommands> s;
    return s;
}
} // namespace

std::shared_ptr<SystemCommands> systemCommands() {
    if (!slot())
        slot() = makeNativeSystemCommands();
    return slot();
}

void setSystemCommands(std::shared_ptr<SystemCommands> commands) { slot() = std::move(commands); }

} // namespace tavro::platform
