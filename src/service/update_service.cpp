/*
 * Runs an update as separate coroutines that the caller chains: a check yields an UpdateInfo,
 * downloadUpdate turns it into a file path, verifySha256 compares that file with the expected
 * hash, and handoffToUpdater starts the updater and ends the process. The steps before the
 * hand-off report failure through their return values, while the hand-off throws. Neither the
 * download nor the hand-off computes the hash, so the caller has to verify in between. Versions
 * and builds are read leniently, with unreadable numbers counting as 0.
 */
#include "service/update_service.h"
#include "api/api_client.h"
#include "build_config.h"
#include "model/json_read.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "platform/updater_launcher.h"
#include "service/logging/app_logger.h"
#include "service/logging/crash_reporter.h"
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <stdexcept>

namespace tavro {
namespace {
using jsonread::textAt;

// out is written only on success, so the caller's default survives an empty text or one such as
// 12a.
bool parseDecimal(QString text, qint64 &out) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

// The version text becomes part of a file name; anything that could leave update_cache is refused.
bool isSafeFileToken(const QString &text) {
    // Slashes and backslashes are not in the pattern, and a leading dot or dash is refused.
    // 1.4.0+12 passes; 1..4 fits the pattern but fails the test for two dots.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._+-]*$"));
    return plain.match(text).hasMatch() && !text.contains(QStringLiteral(".."));
}

void removeQuietly(const QString &path) { QFile::remove(path); }
} // namespace

UpdateInfo UpdateInfo::fromJson(const nlohmann::json &j) {
    UpdateInfo info;
    if (!j.is_object())
        return info;
    info.latest = textAt(j, "latest");
    const auto build = j.find("latest_build");
    // A missing build counts as 0, so at equal versions the offer cannot beat a running build of 0
    // or more.
    info.latestBuild = build == j.end() ? 0 : UpdateService::asInt(*build);
    info.url = textAt(j, "url");
    info.sha256 = textAt(j, "sha256");
    info.notes = textAt(j, "notes");
    const auto mandatory = j.find("mandatory");
    // Only a JSON true counts; the number 1 or the text "true" leaves the update optional.
    info.mandatory = mandatory != j.end() && mandatory->is_boolean() && mandatory->get<bool>();
    return info;
}

UpdateService::UpdateService(ApiClient &client, QObject *parent) : UpdateService(client, Timing{}, {}, parent) {}

UpdateService::UpdateService(ApiClient &client, Timing timing, StopCoreFn stopCore, QObject *parent)
    : QObject(parent), m_client(client), m_timing(timing), m_stopCore(std::move(stopCore)),
      m_runningVersion(QString::fromLatin1(BuildConfig::kVersion)), m_runningBuild(QString::number(BuildConfig::kBuildNumber)) {}

void UpdateService::setRunningVersion(QString version, QString build) {
    m_runningVersion = std::move(version);
    m_runningBuild = std::move(build);
}

// Fractions are cut toward zero, so 12.9 gives 12. Values that are neither numbers nor null go
// through their text form, and what does not parse as a decimal gives 0.
qint64 UpdateService::asInt(const nlohmann::json &value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return qint64(value.get<double>());
    if (value.is_null())
        return 0;
    qint64 out = 0;
    return parseDecimal(jsonread::textForm(value), out) ? out : 0;
}

// Text after a plus sign is ignored and missing parts count as 0: 1.4+7 gives 1, 4, 0.
std::array<int, 3> UpdateService::parseSemver(const QString &text) {
    const QString core = text.section(QLatin1Char('+'), 0, 0);
    const QStringList parts = core.split(QLatin1Char('.'));
    std::array<int, 3> out{0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok, 10);
        out[std::size_t(i)] = ok ? v : 0;
    }
    return out;
}

// The first differing part decides, compared as a number: 1.10.0 beats 1.9.5 whatever the builds.
// Only with all three parts equal does the build count, so 1.9.5 build 31 beats 1.9.5 build 30.
bool UpdateService::isNewer(const QString &latest, qint64 latestBuild, const QString &current, qint64 currentBuild) {
    const auto a = parseSemver(latest);
    const auto b = parseSemver(current);
    for (std::size_t i = 0; i < 3; ++i) {
        if (a[i] != b[i])
            return a[i] > b[i];
    }
    return latestBuild > currentBuild;
}

// Both separators count on every platform. A path without one comes back whole, and a path that
// ends in one gives an empty name.
QString UpdateService::basename(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString UpdateService::cacheDir() { return platform::joinPath(platform::supportDir(), QStringLiteral("update_cache")); }

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate() {
    const CheckResult result = co_await checkForUpdateOutcome();
    co_return result.info;
}

QCoro::Task<UpdateService::CheckResult> UpdateService::checkForUpdateOutcome() {
    const CheckResult failed{CheckOutcome::failed, std::nullopt};
    try {
        ApiRequest request = ApiRequest::get(QStringLiteral("/api/v1/app/version"));
        request.receiveTimeout = m_timing.checkReceive;
        const ApiResponse response = co_await m_client.send(std::move(request));

        // The body may be an object or a string that holds one; any other shape leaves this object
        // empty and fails the check below.
        nlohmann::json object = nlohmann::json::object();
        if (response.body.is_object()) {
            object = response.body;
        } else if (response.body.is_string()) {
            object = nlohmann::json::parse(response.body.get<std::string>()); // throws on garbage
            if (!object.is_object())
                co_return failed;
        }
        if (object.empty())
            co_return failed;
        const auto error = object.find("error");
        if (error != object.end() && !error->is_null())
            co_return failed;
        // fromJson accepts missing fields, so the version is required here; otherwise a broken
        // manifest would read as 0.0.0 and pass for nothing newer.
        if (textAt(object, "latest").trimmed().isEmpty())
            co_return failed;

        UpdateInfo info = UpdateInfo::fromJson(object);
        // The running build is kept as text. If it does not parse it counts as 0, and at equal
        // versions an offered build above 0 is then newer.
        qint64 runningBuild = 0;
        if (!parseDecimal(m_runningBuild, runningBuild))
            runningBuild = 0;
        if (isNewer(info.latest, info.latestBuild, m_runningVersion, runningBuild))
            co_return CheckResult{CheckOutcome::update, std::move(info)};
        co_return CheckResult{CheckOutcome::upToDate, std::nullopt};
    } catch (...) {
    }
    co_return failed;
}

QCoro::Task<std::optional<QString>> UpdateService::downloadUpdate(UpdateInfo info, ProgressFn onProgress,
                                                                  std::shared_ptr<CancelToken> cancel) {
    // Has to come before the path is built, because info.latest becomes part of the target's name.
    if (!isSafeFileToken(info.latest)) {
        AppLogger::instance().warn(QStringLiteral("update"), QStringLiteral("download refused: version text is not a plain name"));
        co_return std::nullopt;
    }
    const QString dir = cacheDir();
    QDir().mkpath(dir);
    const QString target = platform::joinPath(dir, QStringLiteral("TavroValdor_") + info.latest + QStringLiteral(".zip"));
    // Each way out of this block without a path first tries to remove the target, so a partial
    // body does not stay under the name of a finished package.
    try {
        ApiRequest request = ApiRequest::get(info.url);
        request.receiveTimeout = m_timing.downloadReceive;
        request.cancel = std::move(cancel);
        const ApiResponse response = co_await m_client.download(std::move(request), target, std::move(onProgress));
        if (response.status >= 200 && response.status <= 299) {
            // A body cut short of its announced length already failed in the client.
            if (QFileInfo::exists(target))
                co_return target;
            removeQuietly(target);
            co_return std::nullopt;
        }
        removeQuietly(target);
    } catch (...) {
        removeQuietly(target); // the client removes it too; a second remove is harmless
    }
    co_return std::nullopt;
}

QCoro::Task<bool> UpdateService::verifySha256(QString file, QString expected) {
    // toHex gives lowercase digits, so a hash written in capitals has to be lowered to match.
    const QString want = expected.trimmed().toLower();
    if (want.isEmpty())
        co_return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        co_return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Chunked: a package is never held in memory as a whole. Every megabyte the event loop gets a
    // turn, so the window (its "正在校验更新包…" dialog) stays responsive over a large package.
    QByteArray chunk;
    // Sixteen reads of 64 KiB make one megabyte. Counting from 1 puts the first pause after the
    // sixteenth chunk instead of the first.
    for (int n = 1; !f.atEnd(); ++n) {
        chunk = f.read(1 << 16);
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
            co_return false;
        hash.addData(chunk);
        if (n % 16 == 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    // A failed read can also end the loop, so the error is tested once more before the digest of a
    // possibly shortened input is compared.
    if (f.error() != QFileDevice::NoError)
        co_return false;
    co_return QString::fromLatin1(hash.result().toHex()) == want;
}

QCoro::Task<> UpdateService::handoffToUpdater(QString file, QString sha256) {
    // The callback is optional, and calling an empty std::function would throw.
    if (m_stopCore) {
        co_await m_stopCore();
    }

    auto launcher = platform::updaterLauncher();
    // The installation's own copy runs: a copy in the user's cache could be swapped before the
    // elevated start.
    const QString scriptPath = QDir::toNativeSeparators(platform::assetPath(launcher->scriptAssetKey()));
    if (!QFileInfo(scriptPath).isFile())
        throw std::runtime_error("updater script asset missing: " + scriptPath.toStdString());

    const QString exe = launcher->executablePath();
    platform::UpdaterRequest request;
    request.scriptPath = scriptPath;
    request.packagePath = file;
    // The folder and the name both come from the running executable's path: for C:/Apps/T/t.exe
    // they are C:/Apps/T, in native separators, and t.exe.
    request.installDir = QDir::toNativeSeparators(QFileInfo(exe).absolutePath());
    request.exeName = basename(exe);
    request.mainPid = launcher->processId();
    // Normalised in the same way as in verifySha256, so both work from the same text.
    request.sha256 = sha256.trimmed().toLower();
    launcher->startDetached(launcher->command(request));
    AppLogger::instance().info(QStringLiteral("update"), QStringLiteral("updater started"));

    co_await QCoro::sleepFor(m_timing.handoffDelay);
    // Flushed after the wait and before the exit, so that lines logged during the wait are written
    // too.
    AppLogger::instance().flush();
    CrashReporter::instance().flush();
    launcher->exitProcess(0);
}

} // namespace tavro
