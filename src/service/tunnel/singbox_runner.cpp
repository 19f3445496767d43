#include "service/tunnel/singbox_runner.h"
#include "model/profile.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "platform/child_lifetime.h"
#include "platform/system_commands.h"
#include "service/logging/rotating_file.h"
#include "service/tunnel/run_config.h"
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#ifdef Q_OS_WIN
#include <windows.h> // CREATE_NO_WINDOW
#endif
#include <stdexcept>

namespace tavro {
namespace {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// One of the core's two log files for one start attempt: truncated at the start, readable by the
// user only, rotated like the application log once it reaches its size, so a chatty or hostile
// core cannot fill the disk.
class CoreLog {
public:
    CoreLog(QString path, qint64 rotateBytes, int keep) : m_path(std::move(path)), m_rotateBytes(rotateBytes), m_keep(keep) {}
    QString path() const { return m_path; }
    void open() {
        for (int n = 1; n <= m_keep; ++n)
            QFile::remove(m_path + QLatin1Char('.') + QString::number(n));
        reopen();
    }
    void append(const QByteArray &chunk) {
        if (!m_file.isOpen() || chunk.isEmpty())
            return;
        if (m_written > 0 && m_written + chunk.size() > m_rotateBytes) {
            m_file.close();
            rotateNumbered(m_path, m_keep);
            reopen();
        }
        // A single chunk beyond the limit keeps only its end.
        const QByteArray part = chunk.size() > m_rotateBytes ? chunk.right(m_rotateBytes) : chunk;
        m_written += m_file.write(part);
        m_file.flush();
    }
    void close() { m_file.close(); }

private:
    void reopen() {
        constexpr auto userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        m_file.setFileName(m_path);
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate, userOnly);
        m_file.setPermissions(userOnly); // a file left by an earlier version is narrowed too
        m_written = 0;
    }

    QString m_path;
    qint64 m_rotateBytes;
    int m_keep;
    QFile m_file;
    qint64 m_written = 0;
};

struct CoreLogs {
    CoreLogs(const QString &dir, qint64 rotateBytes, int keep)
        : out(QDir(dir).filePath(QStringLiteral("singbox_stdout.log")), rotateBytes, keep),
          err(QDir(dir).filePath(QStringLiteral("singbox_stderr.log")), rotateBytes, keep) {}
    CoreLog out;
    CoreLog err;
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

QString SingboxRunner::profileDigest(const ConnectionProfile &p) {
    const QStringList parts{p.server.value_or(QString()), QString::number(p.port.value_or(0)), p.uuid.value_or(QString()),
                            p.flow.value_or(QString()), p.servername.value_or(QString()), p.realityText("publicKey"),
                            p.realityText("shortId"), p.clientFingerprint.value_or(QString())};
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

void SingboxRunner::removeStaleRunConfig() {
    QFile::remove(QDir(sidecarDir()).filePath(QString::fromLatin1(runconfig::kFileName)));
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
    if (!clash) {
        co_return false;
    }
    const std::optional<QString> version = co_await clash->getVersion();
    co_return version.has_value();
}

QCoro::Task<CoreStartResult> SingboxRunner::prewarm(ConnectionProfile profile) {
    CoreStartResult result = co_await ensureCoreStarted(std::move(profile));
    co_return result;
}

// Releases its ticket however the operation ends (result, error).
struct SingboxRunner::Turn {
    QPointer<SingboxRunner> runner;
    quint64 ticket;
    ~Turn() {
        if (runner)
            runner->endTurn(ticket);
    }
};

QCoro::Task<std::optional<quint64>> SingboxRunner::takeTurn(int capMs) {
    QPointer self(this);
    const quint64 ticket = ++m_lastTicket;
    m_turns.push_back(ticket);
    int waited = 0;
    // Held here: after a wait the runner may be gone, and nothing of it may be read before `self`.
    const int step = m_timing.startWaitStepMs;
    while (self && m_turns.front() != ticket) {
        if (capMs >= 0 && waited >= capMs) {
            m_turns.erase(std::find(m_turns.begin(), m_turns.end(), ticket));
            co_return std::nullopt;
        }
        co_await sleep(step);
        waited += step;
    }
    if (!self) {
        co_return std::nullopt;
    }
    co_return ticket;
}

void SingboxRunner::endTurn(quint64 ticket) {
    const auto it = std::find(m_turns.begin(), m_turns.end(), ticket);
    if (it != m_turns.end())
        m_turns.erase(it);
}

QCoro::Task<CoreStartResult> SingboxRunner::ensureCoreStarted(ConnectionProfile profile) {
    // A start in progress (typically the prewarm) is waited for, at most startWaitCapMs; a stop
    // or a start asked for earlier runs to its end before this one looks at the core.
    const bool startInProgress = m_starting;
    const std::optional<quint64> ticket = co_await takeTurn(m_timing.startWaitCapMs);
    if (!ticket) {
        co_return CoreStartResult::failure(CoreStartResult::kStartingTimeout, QStringLiteral("内核启动超时，请重试"));
    }
    const Turn turn{this, *ticket};
    const QString wanted = profileDigest(profile) + (m_allowLan ? QStringLiteral("+lan") : QString());
    if (holdsCore()) {
        const bool answers = co_await heldCoreAnswers() && m_profileDigest == wanted;
        if (answers) {
            co_return CoreStartResult::success(startInProgress ? QStringLiteral("core ready (waited prewarm)")
                                                               : QStringLiteral("core already running"));
        }
        co_await stopHeld();
    }
    m_starting = true;
    try {
        CoreStartResult result = co_await startSequence(std::move(profile));
        m_starting = false;
        if (result.ok)
            m_profileDigest = wanted;
        co_return result;
    } catch (...) {
        m_starting = false;
        throw;
    }
}

QCoro::Task<CoreStartResult> SingboxRunner::startSequence(ConnectionProfile profile) {
    const bool elevated = co_await isElevated();
    if (!elevated)
        co_return CoreStartResult::failure(
            CoreStartResult::kNotAdmin,
            QStringLiteral("连接需以管理员身份运行 App（TUN 网卡 / 路由 / WFP 需要管理员权限）。"));
    int portRetries = 0;
    for (int attemptNo = 1;; ++attemptNo) {
        CoreStartResult result = co_await attempt(profile);
        if (result.ok)
            co_return result;
        if (!result.hasCode(CoreStartResult::kCoreExit) && !result.hasCode(CoreStartResult::kClashTimeout))
            co_return result;
        // The control port was free when picked but taken before the core bound it: pick another.
        if (looksLikePortTaken(result.message) && ++portRetries <= kPortRetries) {
            --attemptNo;
            continue;
        }
        if (!looksLikeTunAdapterConflict(result.message) || attemptNo >= 2)
            co_return result;
        co_await cleanupOrphanTunAdapter();
        co_await sleep(m_timing.conflictRetryPauseMs);
    }
}

QCoro::Task<CoreStartResult> SingboxRunner::attempt(ConnectionProfile profile) {
    co_await killResidual();

    // Said plainly: a package built without the core, or a core removed by hand.
    const QString coreSource = platform::coreFromAssets() ? platform::assetPath(QStringLiteral("assets/sidecar/") + platform::coreExecutableName())
                                                          : platform::coreProgramPath();
    if (!QFileInfo(coreSource).isFile())
        co_return CoreStartResult::failure(CoreStartResult::kAssetMissing, QStringLiteral("未找到代理核心"));
    QString dir;
    try {
        dir = extractSidecar();
    } catch (const std::exception &e) {
        co_return CoreStartResult::failure(CoreStartResult::kAssetMissing,
                                           QStringLiteral("sidecar 资源释放失败：") + errorText(e));
    }

    m_secret = genSecret();
    // A port of its own for each start: whatever already listens on the template's port (or on the
    // last core's) is never mistaken for this core.
    const quint16 port = m_pickPort ? m_pickPort() : freeLoopbackPort();
    try {
        m_runConfigFile = co_await writeRunConfig(dir, *m_secret, profile, port);
    } catch (const std::exception &e) {
        co_return CoreStartResult::failure(CoreStartResult::kConfigInvalid,
                                           QStringLiteral("配置生成异常：") + errorText(e));
    }

    auto logs = std::make_shared<CoreLogs>(dir, m_timing.coreLogRotateBytes, m_timing.coreLogKeep);
    logs->out.open();
    logs->err.open();
    const QString stderrPath = logs->err.path();

    auto *proc = new QProcess(this);
    proc->setProgram(platform::coreProgramPath());
    proc->setArguments({QStringLiteral("run"), QStringLiteral("-c"), *m_runConfigFile});
    proc->setWorkingDirectory(dir);
#ifdef Q_OS_WIN
    proc->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) { a->flags |= CREATE_NO_WINDOW; });
#endif
    auto exited = std::make_shared<bool>(false);
    connect(proc, &QProcess::readyReadStandardOutput, proc, [proc, logs] { logs->out.append(proc->readAllStandardOutput()); });
    connect(proc, &QProcess::readyReadStandardError, proc, [proc, logs] { logs->err.append(proc->readAllStandardError()); });
    connect(proc, &QProcess::finished, proc, [proc, logs, exited] {
        logs->out.append(proc->readAllStandardOutput());
        logs->err.append(proc->readAllStandardError());
        logs->close();
        *exited = true;
    });

    platform::prepareChildToDieWithClient(*proc);
    proc->start(QIODevice::ReadOnly);
    // A program that cannot be run never emits started(); watch the state instead.
    for (int waited = 0; proc->state() == QProcess::Starting && waited < 10000; waited += 5) {
        co_await sleep(5);
    }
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
    platform::childStarted(*proc);
    m_process = proc;
    m_controlPort = port;
    m_clash = std::make_shared<ClashApi>(*m_secret, m_timing.clash, QStringLiteral("http://127.0.0.1:%1").arg(port));
    // The control API is asked only while this core runs and, where the system tells, only once
    // the listening socket is the core's own: the secret never goes to another listener.
    struct Listener {
        QPointer<QProcess> proc;
        quint16 port;
        bool confirmed = false;
    };
    m_clash->setGate([listener = std::make_shared<Listener>(Listener{proc, port})] {
        if (!listener->proc || listener->proc->state() != QProcess::Running)
            return false;
        if (!listener->confirmed)
            listener->confirmed = platform::controlListenerIsOwn(listener->port, listener->proc->processId());
        return listener->confirmed;
    });
    const auto clash = m_clash;

    int waited = 0;
    for (std::size_t poll = 0; waited < m_timing.pollBudgetMs; ++poll) {
        if (*exited) {
            const QString tail = readLogTail(stderrPath);
            co_await stopHeld();
            co_return CoreStartResult::failure(
                CoreStartResult::kCoreExit, QStringLiteral("sing-box 启动后立即退出（多为权限/config 问题）。") + tail);
        }
        const std::optional<QString> version = co_await clash->getVersion();
        if (version) {
            co_return CoreStartResult::success(QStringLiteral("core ready (sing-box ") + *version + QLatin1Char(')'));
        }
        const int delay = poll < m_timing.pollDelaysMs.size() ? m_timing.pollDelaysMs[poll] : m_timing.pollDelayLaterMs;
        co_await sleep(delay);
        waited += delay;
    }
    const QString tail = readLogTail(stderrPath);
    co_await stopHeld();
    co_return CoreStartResult::failure(CoreStartResult::kClashTimeout,
                                       QStringLiteral("clash-api 30s 未就绪（TUN 未起来？）。") + tail);
}

QCoro::Task<> SingboxRunner::stopCore() {
    const std::optional<quint64> ticket = co_await takeTurn(-1);
    if (!ticket) {
        co_return; // the runner is gone
    }
    const Turn turn{this, *ticket};
    co_await stopHeld();
}

QCoro::Task<> SingboxRunner::stopHeld() {
    // What this stop ends; only that is cleared at the end. The runner may be destroyed during any
    // wait (its destructor kills the process): nothing of it is touched after that.
    QPointer self(this);
    const QPointer<QProcess> proc = m_process;
    const auto clash = m_clash;
    const std::optional<QString> config = m_runConfigFile;
    const int settle = m_timing.stopSettleMs;
    if (clash && !m_holdBlocked) {
        co_await clash->switchSelector(QStringLiteral("direct")); // a core that survives the kill is left harmless
    }
    if (proc) {
        proc->terminate();
    }
    co_await sleep(settle);
    if (self)
        co_await killResidual();
    if (config && (!self || m_runConfigFile == config) && QFileInfo::exists(*config)) {
        QFile::remove(*config);
    }
    if (proc) {
        // Whatever survived the terminate and the residual kill does not outlive its handle.
        if (proc->state() != QProcess::NotRunning)
            proc->kill();
        proc->deleteLater();
    }
    if (self && m_process == proc && m_clash == clash && m_runConfigFile == config) {
        m_process = nullptr;
        m_clash.reset();
        m_secret.reset();
        m_runConfigFile.reset();
        m_controlPort = 0;
        m_profileDigest.clear();
    }
}

QCoro::Task<bool> SingboxRunner::isElevated() {
    // The facility is held in a local: a temporary around a suspension is what GCC 12 mishandles.
    const auto commands = platform::systemCommands();
    try {
        const bool elevated = co_await commands->isElevated();
        co_return elevated;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> SingboxRunner::singboxProcessExists() {
    const auto commands = platform::systemCommands();
    try {
        const bool exists = co_await commands->coreProcessExists();
        co_return exists;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> SingboxRunner::killCores() {
    const auto commands = platform::systemCommands();
    try {
        co_await commands->killCoreProcesses();
    } catch (...) {
    }
}

QCoro::Task<> SingboxRunner::killResidual() {
    QPointer self(this);
    const int settle = m_timing.killSettleMs;
    const int retries = m_timing.killRetries;
    const bool running = co_await singboxProcessExists();
    if (!running || !self) {
        co_return;
    }
    co_await killCores();
    co_await sleep(settle);
    for (int i = 0; i < retries && self; ++i) {
        const bool survived = co_await singboxProcessExists();
        if (!survived || !self) {
            co_return;
        }
        co_await killCores();
        co_await sleep(settle);
    }
}

QCoro::Task<> SingboxRunner::cleanupOrphanTunAdapter() {
    const bool running = co_await singboxProcessExists();
    if (running) {
        co_return; // the adapter may belong to a live core
    }
    const auto commands = platform::systemCommands();
    try {
        co_await commands->disableTunAdapter();
    } catch (...) {
    }
}

QString SingboxRunner::extractSidecar() {
    const QString dir = sidecarDir();
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("Cannot create directory %1").arg(dir));
    // Installed builds run the core where the installer put it; only development builds copy it here.
    if (platform::coreFromAssets())
        for (const QString &name : platform::sidecarFileNames())
            extractAssetIfNeeded(QStringLiteral("assets/sidecar/") + name, QDir(dir).filePath(name));
    return dir;
}

void SingboxRunner::extractAssetIfNeeded(const QString &assetKey, const QString &target) {
    QFile asset(platform::assetPath(assetKey));
    if (!asset.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open asset %1 (%2): %3").arg(assetKey, asset.fileName(), asset.errorString()));
    const QByteArray bytes = asset.readAll();
    // The file we run must be the one we ship: compared by content, not by length.
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly)) {
        QCryptographicHash sum(QCryptographicHash::Sha256);
        const bool read = sum.addData(&existing);
        existing.close();
        if (read && sum.result() == QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)) {
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return;
        }
    }
    // Written beside and renamed into place: a core still running from the old file keeps its own.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    if (!out.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QCoro::Task<QString> SingboxRunner::writeRunConfig(QString dir, QString secret, ConnectionProfile profile, quint16 port) {
    const QString path = runconfig::write(dir, secret, profile,
                                          platform::assetPath(QString::fromLatin1(runconfig::kTemplateAsset)), port, m_allowLan);
    if (m_holdBlocked)
        runconfig::selectInitially(path, QStringLiteral("block"));
    co_return path;
}

quint16 SingboxRunner::freeLoopbackPort() {
    // Below the systems' ephemeral ranges (Linux 32768+, Windows 49152+), so an outgoing connection
    // rarely takes the port between this check and the core's bind.
    constexpr int kLow = 20000, kHigh = 32000;
    for (int i = 0; i < 20; ++i) {
        const auto candidate = quint16(kLow + QRandomGenerator::global()->bounded(kHigh - kLow));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, candidate))
            return candidate;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0; // the template's own port then
    return probe.serverPort();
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

bool SingboxRunner::looksLikePortTaken(const QString &text) {
    const QString t = text.toLower();
    return t.contains(QLatin1String("address already in use")) ||
           t.contains(QLatin1String("only one usage of each socket address"));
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
