#include "service/tunnel/singbox_runner.h"
#include "model/profile.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "platform/system_commands.h"
#include "service/tunnel/run_config.h"
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <stdexcept>

namespace tavro {
namespace {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// The core's two log files of one start attempt; written as output arrives, closed at stream end.
struct CoreLogs {
    QFile out;
    QFile err;
    void append(QFile &f, const QByteArray &chunk) {
        if (f.isOpen() && !chunk.isEmpty()) {
            f.write(chunk);
            f.flush();
        }
    }
    void close() {
        out.close();
        err.close();
    }
};
} // namespace

SingboxRunnerTiming SingboxRunnerTiming::scaled(double f) {
    auto s = [f](int ms) { return std::max(1, static_cast<int>(ms * f)); };
    SingboxRunnerTiming t;
    t.startWaitStepMs = s(t.startWaitStepMs);
    t.startWaitCapMs = s(t.startWaitCapMs);
    for (int &d : t.pollDelaysMs)
        d = s(d);
    t.pollDelayLaterMs = s(t.pollDelayLaterMs);
    t.pollBudgetMs = s(t.pollBudgetMs);
    t.conflictRetryPauseMs = s(t.conflictRetryPauseMs);
    t.killSettleMs = s(t.killSettleMs);
    t.stopSettleMs = s(t.stopSettleMs);
    t.clash.connectTimeoutMs = s(t.clash.connectTimeoutMs);
    t.clash.receiveTimeoutMs = s(t.clash.receiveTimeoutMs);
    return t;
}

SingboxRunner::SingboxRunner(Timing timing, QObject *parent) : QObject(parent), m_timing(std::move(timing)) {}

SingboxRunner::~SingboxRunner() {
    // Process teardown only; the run configuration goes with stopCore, which callers await.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

QString SingboxRunner::sidecarDir() { return platform::joinPath(platform::supportDir(), QStringLiteral("sidecar")); }

// Precise, so the waits add up to the documented totals (coarse timers may fire 5 % early).
QCoro::Task<> SingboxRunner::sleep(int ms) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<bool> SingboxRunner::heldCoreAnswers() {
    const auto clash = m_clash;
    if (!clash)
        co_return false;
    co_return (co_await clash->getVersion()).has_value();
}

QCoro::Task<CoreStartResult> SingboxRunner::prewarm(ConnectionProfile profile) {
    co_return co_await ensureCoreStarted(std::move(profile));
}

QCoro::Task<CoreStartResult> SingboxRunner::ensureCoreStarted(ConnectionProfile profile) {
    // A start in progress already holds its process and client while it polls; that core is not
    // "running" yet and must not be judged (and stopped) here: such callers wait below instead.
    if (holdsCore() && !m_starting) {
        if (co_await heldCoreAnswers())
            co_return CoreStartResult::success(QStringLiteral("core already running"));
        co_await stopCore();
    }
    if (m_starting) {
        for (int waited = 0; m_starting && waited < m_timing.startWaitCapMs; waited += m_timing.startWaitStepMs)
            co_await sleep(m_timing.startWaitStepMs);
        if (holdsCore() && co_await heldCoreAnswers())
            co_return CoreStartResult::success(QStringLiteral("core ready (waited prewarm)"));
        if (m_starting)
            co_return CoreStartResult::failure(CoreStartResult::kStartingTimeout, QStringLiteral("内核启动超时，请重试"));
    }
    m_starting = true;
    try {
        CoreStartResult result = co_await startSequence(std::move(profile));
        m_starting = false;
        co_return result;
    } catch (...) {
        m_starting = false;
        throw;
    }
}

QCoro::Task<CoreStartResult> SingboxRunner::startSequence(ConnectionProfile profile) {
    if (!co_await isElevated())
        co_return CoreStartResult::failure(
            CoreStartResult::kNotAdmin,
            QStringLiteral("连接需以管理员身份运行 App（TUN 网卡 / 路由 / WFP 需要管理员权限）。"));
    for (int attemptNo = 1;; ++attemptNo) {
        CoreStartResult result = co_await attempt(profile);
        if (result.ok)
            co_return result;
        if (!result.hasCode(CoreStartResult::kCoreExit) && !result.hasCode(CoreStartResult::kClashTimeout))
            co_return result;
        if (!looksLikeTunAdapterConflict(result.message) || attemptNo >= 2)
            co_return result;
        co_await cleanupOrphanTunAdapter();
        co_await sleep(m_timing.conflictRetryPauseMs);
    }
}

QCoro::Task<CoreStartResult> SingboxRunner::attempt(ConnectionProfile profile) {
    co_await killResidual();

    QString dir;
    try {
        dir = extractSidecar();
    } catch (const std::exception &e) {
        co_return CoreStartResult::failure(CoreStartResult::kAssetMissing,
                                           QStringLiteral("sidecar 资源释放失败：") + errorText(e));
    }

    m_secret = genSecret();
    try {
        m_runConfigFile = co_await writeRunConfig(dir, *m_secret, profile);
    } catch (const std::exception &e) {
        co_return CoreStartResult::failure(CoreStartResult::kConfigInvalid,
                                           QStringLiteral("配置生成异常：") + errorText(e));
    }

    auto logs = std::make_shared<CoreLogs>();
    logs->out.setFileName(QDir(dir).filePath(QStringLiteral("singbox_stdout.log")));
    logs->err.setFileName(QDir(dir).filePath(QStringLiteral("singbox_stderr.log")));
    logs->out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    logs->err.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QString stderrPath = logs->err.fileName();

    auto *proc = new QProcess(this);
    proc->setProgram(QDir(dir).filePath(platform::coreExecutableName()));
    proc->setArguments({QStringLiteral("run"), QStringLiteral("-c"), *m_runConfigFile});
    proc->setWorkingDirectory(dir);
#ifdef Q_OS_WIN
    proc->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) { a->flags |= 0x08000000; });
#endif
    auto exited = std::make_shared<bool>(false);
    connect(proc, &QProcess::readyReadStandardOutput, proc, [proc, logs] { logs->append(logs->out, proc->readAllStandardOutput()); });
    connect(proc, &QProcess::readyReadStandardError, proc, [proc, logs] { logs->append(logs->err, proc->readAllStandardError()); });
    connect(proc, &QProcess::finished, proc, [proc, logs, exited] {
        logs->append(logs->out, proc->readAllStandardOutput());
        logs->append(logs->err, proc->readAllStandardError());
        logs->close();
        *exited = true;
    });

    proc->start(QIODevice::ReadOnly);
    // A program that cannot be run never emits started(); watch the state instead.
    for (int waited = 0; proc->state() == QProcess::Starting && waited < 10000; waited += 5)
        co_await sleep(5);
    if (proc->error() == QProcess::FailedToStart || proc->state() == QProcess::Starting) {
        const QString why = proc->errorString();
        proc->disconnect();
        proc->kill();
        proc->deleteLater();
        logs->close();
        m_process = nullptr;
        // No core will read it: the secret and the handshake keys do not stay on disk.
        if (m_runConfigFile)
            QFile::remove(*m_runConfigFile);
        m_runConfigFile.reset();
        m_secret.reset();
        co_return CoreStartResult::failure(CoreStartResult::kCoreExit, QStringLiteral("sing-box 启动失败：") + why);
    }
    m_process = proc;
    m_clash = std::make_shared<ClashApi>(*m_secret, m_timing.clash);
    const auto clash = m_clash;

    int waited = 0;
    for (std::size_t poll = 0; waited < m_timing.pollBudgetMs; ++poll) {
        if (*exited) {
            const QString tail = readLogTail(stderrPath);
            co_await stopCore();
            co_return CoreStartResult::failure(
                CoreStartResult::kCoreExit, QStringLiteral("sing-box 启动后立即退出（多为权限/config 问题）。") + tail);
        }
        if (const auto version = co_await clash->getVersion())
            co_return CoreStartResult::success(QStringLiteral("core ready (sing-box ") + *version + QLatin1Char(')'));
        const int delay = poll < m_timing.pollDelaysMs.size() ? m_timing.pollDelaysMs[poll] : m_timing.pollDelayLaterMs;
        co_await sleep(delay);
        waited += delay;
    }
    const QString tail = readLogTail(stderrPath);
    co_await stopCore();
    co_return CoreStartResult::failure(CoreStartResult::kClashTimeout,
                                       QStringLiteral("clash-api 30s 未就绪（TUN 未起来？）。") + tail);
}

QCoro::Task<> SingboxRunner::stopCore() {
    if (const auto clash = m_clash; clash && !m_holdBlocked)
        co_await clash->switchSelector(QStringLiteral("direct")); // a core that survives the kill is left harmless
    QPointer<QProcess> proc = m_process;
    if (proc)
        proc->terminate();
    co_await sleep(m_timing.stopSettleMs);
    co_await killResidual();
    if (m_runConfigFile && QFileInfo::exists(*m_runConfigFile))
        QFile::remove(*m_runConfigFile);
    if (proc) {
        // Whatever survived the terminate and the residual kill does not outlive its handle.
        if (proc->state() != QProcess::NotRunning)
            proc->kill();
        proc->deleteLater();
    }
    if (m_process == proc)
        m_process = nullptr;
    m_clash.reset();
    m_secret.reset();
    m_runConfigFile.reset();
}

QCoro::Task<bool> SingboxRunner::isElevated() {
    try {
        co_return co_await platform::systemCommands()->isElevated();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> SingboxRunner::singboxProcessExists() {
    try {
        co_return co_await platform::systemCommands()->coreProcessExists();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> SingboxRunner::killCores() {
    try {
        co_await platform::systemCommands()->killCoreProcesses();
    } catch (...) {
    }
}

QCoro::Task<> SingboxRunner::killResidual() {
    if (!co_await singboxProcessExists())
        co_return;
    co_await killCores();
    co_await sleep(m_timing.killSettleMs);
    for (int i = 0; i < m_timing.killRetries; ++i) {
        if (!co_await singboxProcessExists())
            co_return;
        co_await killCores();
        co_await sleep(m_timing.killSettleMs);
    }
}

QCoro::Task<> SingboxRunner::cleanupOrphanTunAdapter() {
    if (co_await singboxProcessExists())
        co_return; // the adapter may belong to a live core
    try {
        co_await platform::systemCommands()->disableTunAdapter();
    } catch (...) {
    }
}

QString SingboxRunner::extractSidecar() {
    const QString dir = sidecarDir();
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("Cannot create directory %1").arg(dir));
    for (const QString &name : platform::sidecarFileNames())
        extractAssetIfNeeded(QStringLiteral("assets/sidecar/") + name, QDir(dir).filePath(name));
    return dir;
}

void SingboxRunner::extractAssetIfNeeded(const QString &assetKey, const QString &target) {
    QFile asset(platform::assetPath(assetKey));
    if (!asset.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open asset %1 (%2): %3").arg(assetKey, asset.fileName(), asset.errorString()));
    const QByteArray bytes = asset.readAll();
    const QFileInfo existing(target);
    if (existing.exists() && existing.isFile() && existing.size() == bytes.size())
        return; // a same-length file is trusted without comparing content
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    if (out.write(bytes) != bytes.size() || !out.flush())
        fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    out.close();
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QCoro::Task<QString> SingboxRunner::writeRunConfig(QString dir, QString secret, ConnectionProfile profile) {
    const QString path =
        runconfig::write(dir, secret, profile, platform::assetPath(QString::fromLatin1(runconfig::kTemplateAsset)));
    if (m_holdBlocked) runconfig::selectInitially(path, QStringLiteral("block"));
    co_return path;
}

QString SingboxRunner::genSecret() { return runconfig::generateSecret(); }

QString SingboxRunner::readLogTail(const QString &file) {
    QFile f(file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString::fromUtf8(f.readAll()).split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line, it does not start another
    if (lines.size() > 8)
        lines = lines.mid(lines.size() - 8);
    return QStringLiteral("内核日志尾：") + lines.join(QStringLiteral(" | "));
}

bool SingboxRunner::looksLikeTunAdapterConflict(const QString &text) {
    const QString t = text.toLower();
    for (const char *phrase : {"already exists", "element not found", "create adapter", "open existing adapter",
                               "take too much time to finish"}) {
        if (t.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

} // namespace tavro
