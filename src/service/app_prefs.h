#pragma once
// The small preferences file app_prefs.json: read whole from disk every time (no cached copy), keys
// kept in the order read, unknown keys preserved, replaced atomically on write.
#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

namespace tavro {

class AppPrefs {
public:
    static QCoro::Task<bool> getFirstConnectDone();
    static QCoro::Task<> setFirstConnectDone();
    // "启动时自动连接": off unless stored as true.
    static bool autoConnect();
    static void setAutoConnect(bool on); // raises when the file cannot be written
    // "允许访问局域网": off unless stored as true.
    static bool allowLan();
    static void setAllowLan(bool on); // raises when the file cannot be written

    // Shared by every reader and setter of the file. read never fails (empty object on any error);
    // write raises on failure.
    static nlohmann::ordered_json readObject();
    static void writeObject(const nlohmann::ordered_json &object);
    static void setKey(const std::string &key, nlohmann::ordered_json value);
    static QString filePath();
};

} // namespace tavro
