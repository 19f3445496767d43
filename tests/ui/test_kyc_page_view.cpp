// The identity verification screen: its rules (entity type, checklist, submit checks, country
// search, upload texts, local size check) and its view model against the fake backend with a
// file picker that answers with a prepared path.
#include "api/token_storage.h"
#include "fake_backend.h"
#include "ui/kyc/kyc_page_model.h"
#include "ui/kyc/kyc_page_view.h"
#include "platform/file_picker.h"
#include "state/app_state.h"
#include "scripted_file_picker.h"
#include "support/signed_in.h"
#include "support/wait.h"
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace tavro;
using test::waitOrThrow;
using namespace tavro::kyc_page;
using fakes::FakeBackend;
using fakes::Fault;
using OptCode = std::optional<QString>;
// Table columns and QFETCH store values through Qt's meta-type system, so the optional has to be
// known to it. An empty optional in a row means that no country was chosen, which is a different
// case from the code OTHER.
Q_DECLARE_METATYPE(OptCode)

namespace {
using ScriptedPicker = fakes::ScriptedFilePicker;

// Builds a full set of choices in one expression for the table rows. The defaults, no items and
// pledge given, let a test on another rule leave them out.
Choices choices(bool individual, OptCode country, const QString &path, const QStringList &items = {}, bool pledged = true) {
    Choices c;
    c.individual = individual;
    c.country = country;
    c.path = path;
    c.fItems = items;
    c.pledged = pledged;
    return c;
}

// A two-character code starting with F, such as F2, is looked up among the items; a lone F, having
// one character, goes to the paths like A to E. An unknown code gives an empty string. The
// expected texts come from the tables under test, so the checklist rows check selection and order,
// not wording.
QString docs(const QString &code) {
    const Opt *o = code.startsWith(u'F') && code.size() == 2 ? itemByCode(code) : pathByCode(code);
    return o ? o->docs : QString();
}

// The entity lines are spelled out here rather than read from the code under test, so a change of
// wording fails the checklist rows.
const QString kFreelancerLine = QStringLiteral("专业执业证 / 海外学历证 / 公司在职证明 等任一");
const QString kHkLine = QStringLiteral("商业登记证(BR) + 公司注册证(CI)（或 NNC1/NAR1）");
const QString kCnLine = QStringLiteral("营业执照（或个体工商户/律所执业证/办学许可） + 法定代表人身份证正反面");
const QString kOtherLine = QStringLiteral("公司注册证 + 最终受益人(UBO)信息");
} // namespace

// The first half calls the page's free functions with ready-made choices. The second half builds a
// KycPageModel on the signed-in state, sets what the picker will answer, runs a task to its end
// and then reads both the shown text and the requests the backend recorded. QtTest calls init and
// cleanup around each data row as well, so no row sees files, requests or choices left by another.
class TestKycPageView : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // Borrowed from world, like the state below, and valid only until cleanup resets it.
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;
    // Shared with the platform, so a test can set the next answer and read what the model asked
    // for.
    std::shared_ptr<ScriptedPicker> picker;

    // The size comes from resize alone: the file holds zero bytes and nothing is written, which
    // keeps files of several megabytes cheap. A failure gives an empty path.
    QString writeFile(const QString &name, qint64 size) {
        const QString path = world->env.root() + u'/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return {};
        return path;
    }
    // A real image, unlike the zero-filled files, so the upload test has meaningful bytes to
    // compare with what arrived.
    QString writePng(const QString &name) {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(QColor(0x3D, 0x5A, 0xFE));
        const QString path = world->env.root() + u'/' + name;
        return image.save(path, "PNG") ? path : QString();
    }
    // The messages the action shows (none or one), once it has finished.
    QStringList run(KycPageModel &model, QCoro::Task<Outcome> (KycPageModel::*op)()) {
        // The member pointer lets one helper start either uploadTask or submitTask.
        const Outcome outcome = waitOrThrow((model.*op)());
        // An outcome without text becomes an empty list, not a list holding an empty string, so a
        // silent end can never equal an expected message.
        return outcome.text.isEmpty() ? QStringList{} : QStringList{outcome.text};
    }

private slots:
    // The order matters: the world must have started before its state is taken and the customer
    // signed in, and the picker must be installed before a test starts an upload.
    void init() {
        world = std::make_unique<test::SignedIn>();
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
        world->signIn(QStringLiteral("13800000001")); // the new demo customer: nothing submitted yet
        picker = std::make_shared<ScriptedPicker>();
        platform::setFilePicker(picker);
    }
    // The scripted picker is taken out of the platform so it doesn't outlast the test there.
    // Models are locals of the test functions, so they are already gone when the state they point
    // to is destroyed.
    void cleanup() {
        platform::setFilePicker({});
        world.reset();
    }

    // An individual gives 1D whatever the country. For a company the country decides: CN gives 1A,
    // HK gives 1B, and the rest, OTHER and no choice included, fall to 1C.
    void entityType_data() {
        QTest::addColumn<bool>("individual");
        QTest::addColumn<OptCode>("country");
        QTest::addColumn<QString>("type");
        QTest::newRow("company CN") << false << OptCode("CN") << "1A";
        QTest::newRow("company HK") << false << OptCode("HK") << "1B";
        QTest::newRow("company JP") << false << OptCode("JP") << "1C";
        QTest::newRow("company OTHER") << false << OptCode("OTHER") << "1C";
        QTest::newRow("company none") << false << OptCode() << "1C";
        QTest::newRow("individual CN") << true << OptCode("CN") << "1D";
        QTest::newRow("individual HK") << true << OptCode("HK") << "1D";
        QTest::newRow("individual other") << true << OptCode("US") << "1D";
        QTest::newRow("individual none") << true << OptCode() << "1D";
    }
    void entityType() {
        QFETCH(bool, individual);
        QFETCH(OptCode, country);
        QFETCH(QString, type);
        QCOMPARE(mapEntityType(individual, country), type);
        // Checks the request body with the same input, so the type that is sent cannot drift from
        // the mapping. The path plays no part here.
        QCOMPARE(QString::fromStdString(submitBody(choices(individual, country, "A"))["entity_type"].get<std::string>()), type);
    }

    // The expected list starts with the entity line, followed by the documents of the path or,
    // under F, of the ticked items.
    void checklist_data() {
        QTest::addColumn<bool>("individual");
        QTest::addColumn<OptCode>("country");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("freelancer, no country") << true << OptCode() << "A" << QStringList() << QStringList{kFreelancerLine, docs("A")};
        QTest::newRow("HK company, path B") << false << OptCode("HK") << "B" << QStringList() << QStringList{kHkLine, docs("B")};
        QTest::newRow("CN company, path E") << false << OptCode("CN") << "E" << QStringList() << QStringList{kCnLine, docs("E")};
        QTest::newRow("OTHER company, path D") << false << OptCode("OTHER") << "D" << QStringList() << QStringList{kOtherLine, docs("D")};
        // Without a country a company gets no entity line, although its entity type would already
        // map to 1C.
        QTest::newRow("company without country, path C") << false << OptCode() << "C" << QStringList() << QStringList{docs("C")};
        QTest::newRow("path F, nothing ticked") << false << OptCode() << "F" << QStringList() << QStringList();
        // The checklist sorts the items into their fixed order, while submitBody sends the same
        // two in ticking order.
        QTest::newRow("F5 then F2 lists F2 first") << false << OptCode("JP") << "F" << QStringList{"F5", "F2"}
                                                  << QStringList{kOtherLine, docs("F2"), docs("F5")};
        // Items count only under F: F3 and F1 stay in the choices but add nothing to the list for
        // path C.
        QTest::newRow("items ticked under F, then path C") << true << OptCode() << "C" << QStringList{"F3", "F1"}
                                                          << QStringList{kFreelancerLine, docs("C")};
    }
    void checklist() {
        QFETCH(bool, individual);
        QFETCH(OptCode, country);
        QFETCH(QString, path);
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        QCOMPARE(docChecklist(choices(individual, country, path, items)), expected);
    }

    // The checks run in a fixed order and the first failure wins: pledge, then country for
    // companies, then at least two items under F, then at least one item besides F1 and F5.
    void submitChecks_data() {
        QTest::addColumn<bool>("pledged");
        QTest::addColumn<bool>("individual");
        QTest::addColumn<OptCode>("country");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("refusal");
        const QString supporting = QStringLiteral("当前选择均属于辅助意图，请务必加选至少一项核心意图资料");
        // This row breaks the country and item rules too, so it fails if the pledge is no longer
        // checked first.
        QTest::newRow("not pledged comes first") << false << false << OptCode() << "F" << QStringList() << "请勾选承诺项";
        QTest::newRow("company without country") << true << false << OptCode() << "F" << QStringList() << "请先选择注册国家 / 地区";
        QTest::newRow("freelancer needs no country") << true << true << OptCode() << "A" << QStringList() << "";
        // F3 alone gets past the supporting-only rule, as the F1 and F3 row shows, so what is
        // refused here is the number of items.
        QTest::newRow("F with one item") << true << true << OptCode() << "F" << QStringList{"F3"} << "请至少勾选两项您能提供证明的选项";
        QTest::newRow("F with F1 and F5") << true << true << OptCode() << "F" << QStringList{"F1", "F5"} << supporting;
        // Neither ticking order nor entity type changes the result for this pair.
        QTest::newRow("F with F5 and F1") << true << false << OptCode("CN") << "F" << QStringList{"F5", "F1"} << supporting;
        QTest::newRow("F with F1, F5, F2") << true << true << OptCode() << "F" << QStringList{"F1", "F5", "F2"} << "";
        QTest::newRow("F with F1 and F3") << true << true << OptCode() << "F" << QStringList{"F1", "F3"} << "";
        // Under F a single F1 would be refused; under B the leftover item is not looked at.
        QTest::newRow("one item left over, path B") << true << false << OptCode("HK") << "B" << QStringList{"F1"} << "";
    }
    void submitChecks() {
        QFETCH(bool, pledged);
        QFETCH(bool, individual);
        QFETCH(OptCode, country);
        QFETCH(QString, path);
        QFETCH(QStringList, items);
        QFETCH(QString, refusal);
        // An empty refusal means the form may be sent.
        QCOMPARE(submitRefusal(choices(individual, country, path, items, pledged)), refusal);
    }

    void fItemsOnlyWithPathF() {
        const auto f = submitBody(choices(false, "CN", "F", {"F5", "F2"}));
        QVERIFY(f["biz_path"] == "F");
        QVERIFY(f["f_items"] == nlohmann::json({"F5", "F2"}));
        const auto b = submitBody(choices(false, "HK", "B", {"F5", "F2"}));
        QVERIFY(b["biz_path"] == "B");
        // Under another path the key stays in the body with an empty array; it is not left out.
        QVERIFY(b["f_items"] == nlohmann::json::array());
        // The country reaches the backend only through the entity type.
        QVERIFY(!b.contains("country"));
    }

    void countryList() {
        const auto &list = countries();
        // 86 countries plus the OTHER entry, which must come last and is exempt from the sorting.
        QCOMPARE(int(list.size()), 87);
        QCOMPARE(list.back().code, QStringLiteral("OTHER"));
        QSet<QString> codes;
        // Stops one short of the end to leave out OTHER.
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            codes.insert(list[i].code);
            QVERIFY(!list[i].zh.isEmpty());
            // The comparison is strict, so besides the order it also rules out two equal English
            // names.
            if (i > 0)
                QVERIFY2(list[i - 1].en.compare(list[i].en, Qt::CaseInsensitive) < 0, qPrintable(list[i].en));
        }
        // A set drops repeats, so 86 codes from 86 entries means that they are all different.
        QCOMPARE(codes.size(), 86);
        const QList<QStringList> fixed{{"CN", "中国大陆", "China (Mainland)"}, {"CZ", "捷克", "Czechia"},
                                       {"HK", "中国香港", "Hong Kong SAR"},   {"MO", "中国澳门", "Macao SAR"},
                                       {"KR", "韩国", "South Korea"},         {"TW", "中国台湾", "Taiwan"},
                                       {"AE", "阿联酋", "United Arab Emirates"}, {"OTHER", "其他国家 / 地区", "Other"},
                                       {"AF", "阿富汗", "Afghanistan"},       {"GB", "英国", "United Kingdom"}};
        for (const auto &row : fixed) {
            const Country *c = countryByCode(row[0]);
            QVERIFY2(c, qPrintable(row[0]));
            QCOMPARE(c->zh, row[1]);
            QCOMPARE(c->en, row[2]);
        }
        // Two spaces separate the names; the model's countryText is expected in the same form.
        QCOMPARE(countryLine(*countryByCode("HK")), QStringLiteral("中国香港  Hong Kong SAR"));
    }

    // A query may match part of the English name, the Chinese name or the code, after trimming and
    // without regard to case. Hits keep the order of the list, which is sorted by English name:
    // China, Hong Kong, Macao, Taiwan.
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("english part") << "hong" << QStringList{"HK"};
        QTest::newRow("chinese name") << "香港" << QStringList{"HK"};
        QTest::newRow("code") << "hk" << QStringList{"HK"};
        QTest::newRow("spaces and case") << " JaPaN " << QStringList{"JP"};
        QTest::newRow("list order") << "中国" << QStringList{"CN", "HK", "MO", "TW"};
        QTest::newRow("no match") << "atlantis" << QStringList();
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, codes);
        QStringList got;
        for (const auto &c : searchCountries(query))
            got << c.code;
        QCOMPARE(got, codes);
    }
    void emptySearchShowsAll() {
        // Spaces alone trim down to nothing, and an empty query filters nothing out.
        QCOMPARE(searchCountries(QStringLiteral("   ")).size(), countries().size());
    }

    // Statuses 413 and 415 override the backend's message. For other statuses a non-empty message
    // is shown as it is, and only an empty one falls back to a fixed text chosen by the ok flag.
    void uploadTexts_data() {
        QTest::addColumn<int>("http");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("text");
        QTest::newRow("413 whatever the message") << 413 << false << "Request Entity Too Large" << tooLargeText();
        QTest::newRow("413 without message") << 413 << false << "" << tooLargeText();
        QTest::newRow("415 whatever the message") << 415 << false << "bad type"
                                                  << "文件格式不支持，请上传 jpg、png 或 pdf 格式文件";
        QTest::newRow("backend message") << 400 << false << "缺少文件" << "缺少文件";
        QTest::newRow("ok without message") << 200 << true << "" << "上传成功";
        QTest::newRow("failure without message") << 500 << false << "" << "上传失败";
    }
    void uploadTexts() {
        QFETCH(int, http);
        QFETCH(bool, ok);
        QFETCH(QString, msg);
        QFETCH(QString, text);
        QCOMPARE(uploadMessage(http, ok, msg), text);
    }

    void sizeCheckedBeforeReading() {
        // The limit itself is still accepted, and one byte more is refused. An empty text means
        // the file may be sent.
        QCOMPARE(localFileRefusal(writeFile("limit.pdf", kMaxFileBytes)), QString());
        QCOMPARE(localFileRefusal(writeFile("over.pdf", kMaxFileBytes + 1)), tooLargeText());
        // Other tests compare with tooLargeText(), so its wording is pinned here once.
        QCOMPARE(tooLargeText(), QStringLiteral("文件过大（单个 ≤ 10MB · 总计 ≤ 50MB）"));
    }

    // ---- the view model against the fake backend

    void choicesFollowTaps() {
        KycPageModel model(state, nullptr);
        QCOMPARE(model.countryText(), QStringLiteral("点击选择国家 / 地区"));
        QCOMPARE(model.countryFieldLabel(), QStringLiteral("注册国家 / 地区"));
        model.chooseCountry("HK");
        model.setIndividual(true);
        QCOMPARE(model.country(), QStringLiteral("HK")); // kept across the entity choice
        QCOMPARE(model.countryFieldLabel(), QStringLiteral("注册国家 / 地区（可选填）"));
        // An empty code must leave the earlier choice alone, not clear it.
        model.chooseCountry(QString()); // a dismissed picker
        QCOMPARE(model.countryText(), QStringLiteral("中国香港  Hong Kong SAR"));
        model.choosePath("F");
        model.toggleItem("F5");
        model.toggleItem("F2");
        // Ticking F4 twice adds and removes it again, and the other two keep their ticking order.
        model.toggleItem("F4");
        model.toggleItem("F4");
        QCOMPARE(model.fItems(), QStringList({"F5", "F2"}));
        model.choosePath("C");
        QCOMPARE(model.fItems(), QStringList({"F5", "F2"})); // leaving F keeps them
        // HK is still chosen, but the individual entity decides the first line, and the kept items
        // add nothing under C.
        QCOMPARE(model.checklist(), QStringList({kFreelancerLine, docs("C")}));
    }

    void uploadSmallPngThenTooLargeFile() {
        KycPageModel model(state, nullptr);
        // The files text stays empty until the first status has arrived. Waiting for it makes sure
        // the later change from 0 to 1 comes from the upload.
        QVERIFY(QTest::qWaitFor([&] { return !model.filesText().isEmpty(); }));
        QCOMPARE(model.statusText(), QStringLiteral("当前状态：未提交"));
        QCOMPARE(model.filesText(), QStringLiteral("已上传 0 份资料"));

        const QString png = writePng("营业执照.png");
        // The answer has to be in place before the task runs, since uploadTask asks the picker
        // itself.
        picker->next = png;
        QCOMPARE(run(model, &KycPageModel::uploadTask), QStringList{"上传成功"});
        QCOMPARE(picker->lastExtensions, QStringList({"jpg", "jpeg", "png", "pdf"}));
        const auto uploads = backend->requestsTo("/api/v1/customer/kyc/upload");
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].parts.size(), 1);
        QCOMPARE(uploads[0].parts[0].name, QByteArray("entity_doc"));
        QCOMPARE(uploads[0].parts[0].fileName, QStringLiteral("营业执照.png"));
        QCOMPARE(uploads[0].parts[0].contentType, QByteArray("image/png"));
        QCOMPARE(uploads[0].parts[0].data, test::TestEnv::readFile(png)); // streamed whole
        // The new count comes from a status refresh that may arrive after the task has ended,
        // hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return model.filesText() == QStringLiteral("已上传 1 份资料"); }));

        // 12 MiB is above the 10 MB limit for a single file.
        picker->next = writeFile("scan.pdf", 12 * 1024 * 1024);
        QCOMPARE(run(model, &KycPageModel::uploadTask), QStringList{tooLargeText()});
        QCOMPARE(backend->countTo("/api/v1/customer/kyc/upload"), 1); // refused without a request
    }

    // A faultStatus of 0 sets no fault, so the fake backend judges the .gif by itself.
    void uploadAnswersAndFailures_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QString>("text");
        QTest::newRow("413 from the backend") << "a.pdf" << 413 << tooLargeText();
        QTest::newRow("415 from the backend") << "a.gif" << 0 << "文件格式不支持，请上传 jpg、png 或 pdf 格式文件";
    }
    void uploadAnswersAndFailures() {
        QFETCH(QString, fileName);
        QFETCH(int, faultStatus);
        QFETCH(QString, text);
        if (faultStatus)
            backend->setFault("/api/v1/customer/kyc/upload", Fault::withStatus(faultStatus));
        KycPageModel model(state, nullptr);
        // 2048 bytes pass the local size check, so the refusal has to come from the answer.
        picker->next = writeFile(fileName, 2048);
        QCOMPARE(run(model, &KycPageModel::uploadTask), QStringList{text});
        // A failed upload must clear the busy flag as well, or the page would stay locked.
        QVERIFY(!model.busy());
    }

    // The picker gets no path here, which counts as dismissing it. The pick count shows that it
    // was opened, and the empty text that no message follows.
    void dismissedPickerSendsNothing() {
        KycPageModel model(state, nullptr);
        QCOMPARE(waitOrThrow(model.uploadTask()).text, QString());
        QCOMPARE(picker->picks, 1);
        QVERIFY(!model.busy());
        QCOMPARE(backend->countTo("/api/v1/customer/kyc/upload"), 0);
    }

    void submitHongKongCompanyPathB() {
        KycPageModel model(state, nullptr);
        model.choosePath("F");
        model.toggleItem("F3"); // ticked, then another path chosen
        model.choosePath("B");
        // The two refusals come in the order of submitRefusal, and the count below shows that
        // neither sent a request.
        QCOMPARE(run(model, &KycPageModel::submitTask), QStringList{"请勾选承诺项"});
        model.setPledged(true);
        QCOMPARE(run(model, &KycPageModel::submitTask), QStringList{"请先选择注册国家 / 地区"});
        QCOMPARE(backend->countTo("/api/v1/customer/kyc/submit"), 0);

        model.chooseCountry("HK");
        QCOMPARE(run(model, &KycPageModel::submitTask), QStringList{"资料提交成功！我们将全速为您审核，请耐心等待。"});
        const auto sent = backend->requestsTo("/api/v1/customer/kyc/submit");
        QCOMPARE(sent.size(), 1);
        // Comparing the whole body also rules out extra keys, such as the country or the pledge.
        QVERIFY2(sent[0].json == nlohmann::json({{"entity_type", "1B"}, {"biz_path", "B"}, {"f_items", nlohmann::json::array()}}), sent[0].json.dump().c_str());
        QVERIFY(QTest::qWaitFor([&] { return model.statusText() == QStringLiteral("当前状态：审核中"); }));
    }

    void submitPathFSendsTickingOrder() {
        KycPageModel model(state, nullptr);
        model.setIndividual(true);
        model.setPledged(true);
        model.choosePath("F");
        model.toggleItem("F5");
        model.toggleItem("F2");
        // F2 is a core item, so F5 and F2 pass the checks, and an individual needs no country.
        QCOMPARE(run(model, &KycPageModel::submitTask).size(), 1);
        // If no request arrived, value(0) gives a default one, so the comparison fails instead of
        // reading past the end.
        QVERIFY(backend->requestsTo("/api/v1/customer/kyc/submit").value(0).json["f_items"] == nlohmann::json({"F5", "F2"}));
    }

    void statusFailureShowsExceptionText() {
        // Set before the model exists, because the model loads the status without being asked. The
        // empty message forces the fixed fallback text.
        backend->setFault("/api/v1/customer/kyc/status", Fault::rawBody(R"({"ok":false,"msg":""})"));
        KycPageModel model(state, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !model.statusError().isEmpty(); }));
        QCOMPARE(model.statusError(), QStringLiteral("Exception: 加载失败"));
    }
};

// The test class is declared in this .cpp file, so its moc output has to be included after it;
// without that the build lacks the class's meta-object.
QTEST_MAIN(TestKycPageView)
#include "test_kyc_page_view.moc"
