/*
 * Reads and writes a small JSON object of preferences in the support directory. Getters parse the
 * file afresh and treat anything but a stored true as false; setters read the whole object, change
 * one key and write it all back. Reading swallows errors and yields an empty object, while writing
 * throws.
 */
#include "service/app_prefs.h"
#include "platform/platform.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace tavro {

// Empty when there is no support directory: readObject then yields an empty object and writeObject
// throws.
QString AppPrefs::filePath() {
    const QString dir = platform::supportDir();
    return dir.isEmpty() ? QString() : platform::joinPath(dir, QStringLiteral("app_prefs.json"));
}

nlohmann::ordered_json AppPrefs::readObject() {
    try {
        QFile f(filePath());
        if (filePath().isEmpty() || !f.exists() || !f.open(QIODevice::ReadOnly))
            return nlohmann::ordered_json::object();
        const QByteArray text = f.readAll();
        if (text.trimmed().isEmpty())
            return nlohmann::ordered_json::object();
        auto value = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
        // Valid JSON such as an array or a number is also treated as empty, because callers look
        // up keys in the result.
        return value.is_object() ? value : nlohmann::ordered_json::object();
    } catch (...) {
        return nlohmann::ordered_json::object();
    }
}

void AppPrefs::writeObject(const nlohmann::ordered_json &object) {
    const QString path = filePath();
    if (path.isEmpty())
        throw std::runtime_error("no support directory for app_prefs.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string text = object.dump();
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short or
    // failed write leaves the previous file whole.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + f.errorString().toStdString());
}

void AppPrefs::setKey(const std::string &key, nlohmann::ordered_json value) {
    auto object = readObject();
    object[key] = std::move(value);
    writeObject(object);
}

QCoro::Task<bool> AppPrefs::getFirstConnectDone() {
    const auto object = readObject();
    const auto it = object.find("first_connect_done");
    // The type is checked first because get<bool>() throws on other types; a stored 1 or "true"
    // therefore reads as false.
    co_return it != object.end() && it->is_boolean() && it->get<bool>();
}

QCoro::Task<> AppPrefs::setFirstConnectDone() {
    // The write is synchronous; if it throws, the exception reaches whoever awaits the task.
    setKey("first_connect_done", true);
    co_return;
}

namespace {
bool flag(const char *key) {
    const auto object = AppPrefs::readObject();
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

bool AppPrefs::autoConnect() { return flag("auto_connect"); }
void AppPrefs::setAutoConnect(bool on) { setKey("auto_connect", on); }
bool AppPrefs::allowLan() { return flag("allow_lan"); }
void AppPrefs::setAllowLan(bool on) { setKey("allow_lan", on); }

} // namespace tavro
