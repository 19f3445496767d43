// Linux: one nftables table of our own, replaced in one `nft -f -` transaction and read back.
#include "platform/command_runner.h"
#include "platform/firewall_guard.h"
#include "platform/nft_rules.h"
#include "platform/platform.h"
#include <QFileInfo>

namespace tavro::platform {
namespace {
// The system directories are tried first because an ordinary user's PATH often lacks them; the
// bare name is the last resort.
QString nftProgram() {
    for (const char *p : {"/usr/sbin/nft", "/sbin/nft"})
        if (QFileInfo(QString::fromLatin1(p)).isExecutable())
            return QString::fromLatin1(p);
    return QStringLiteral("nft");
}

// Keeps no state of its own: each answer comes from running nft, so rules left by an earlier run
// of the client are seen as well.
class NftFirewallGuard final : public FirewallGuard {
public:
    QCoro::Task<bool> apply(guard::Policy policy) override {
        if (policy.mode == guard::Mode::none) {
            const bool cleared = co_await clear();
            co_return cleared;
        }
        const QByteArray text = nft::script(policy).toUtf8();
        const QStringList args{QStringLiteral("-f"), QStringLiteral("-")};
        const CommandResult r = co_await runNft(args, text);
        // nft applies a script as one transaction, so after a failure here the rules that were in
        // force before still stand.
        if (!r.started || r.exitCode != 0) {
            notice(QStringLiteral("guard"), QStringLiteral("nft apply failed: ") + r.output.trimmed().left(300));
            co_return false;
        }
        // A zero exit code is not taken as enough: the table is listed again and compared with
        // what the policy should produce. On a mismatch the answer is false, but the rules just
        // applied remain in the kernel.
        const nft::Listing listed = co_await list();
        const bool same = listed == nft::expectedListing(policy);
        if (!same)
            notice(QStringLiteral("guard"), QStringLiteral("nft read-back differs from the policy applied"));
        co_return same;
    }

    QCoro::Task<bool> clear() override {
        const QByteArray text = nft::removeScript().toUtf8();
        const QStringList args{QStringLiteral("-f"), QStringLiteral("-")};
        const CommandResult r = co_await runNft(args, text);
        const nft::Listing listed = co_await list();
        // The exit code is needed beside the listing, because list() answers mode none also when
        // nft could not run; the listing alone would then pass for a cleared table.
        co_return r.started && r.exitCode == 0 && listed.mode == guard::Mode::none;
    }

    QCoro::Task<GuardStatus> status() override {
        const nft::Listing listed = co_await list();
        co_return GuardStatus{listed.mode, listed.digest};
    }

private:
    // Arguments held in the frame: GCC 12 mishandles temporaries around a suspension.
    static QCoro::Task<CommandResult> runNft(QStringList args, QByteArray input = QByteArray()) {
        const QString program = nftProgram();
        CommandResult r = co_await runCommand(program, args, 10000, true, input);
        co_return r;
    }
    // A table that is missing lists as mode none.
    static QCoro::Task<nft::Listing> list() {
        const QStringList args{QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                               QString::fromLatin1(nft::kTable)};
        const CommandResult r = co_await runNft(args);
        if (!r.started || r.exitCode != 0)
            co_return nft::Listing{};
        co_return nft::parseListing(r.output);
    }
};
} // namespace

std::shared_ptr<FirewallGuard> makeNativeFirewallGuard() { return std::make_shared<NftFirewallGuard>(); }

quint64 tunnelInterfaceLuid(const QString &) { return 0; }

} // namespace tavro::platform
