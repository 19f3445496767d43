/*
 * Supplies the fixed lists and the pure rules of the verification screen; nothing here keeps state
 * beyond the lists, which are built on first use. A set of Choices goes through three readings:
 * docChecklist says which papers to show, submitRefusal whether the application may go, and
 * submitBody what is sent. The codes tie these together, so a code changed in a list must also
 * change where the rules compare it, as with "F", "F1", "F5", "CN" and "HK". File size and server
 * answers are turned into messages at the end.
 */
#include "ui/kyc/kyc_page_view.h"
#include "ui/kit/outcome_text.h"
#include <QFileInfo>
#include <algorithm>

namespace tavro::kyc_page {

namespace {
// Decodes the literals as UTF-8, which the Chinese texts need.
QString t(const char *utf8) { return QString::fromUtf8(utf8); }
} // namespace

// The list is a function-local static, so the pointers that pathByCode hands out stay valid until
// the program ends. Path F has no documents of its own; those come from its ticked start-up items.
const std::vector<Opt> &paths() {
    static const std::vector<Opt> list{
        {t("A"), t("我有正式经营资质"), t("已在跨境平台开店 / 有进出口备案 / 有涉外案件"),
         t("跨境卖家平台后台截图 / 进出口备案 / 海关许可 / 涉外案号")},
        {t("B"), t("我有跨境业务记录"), t("有国际银行账户或跨境收款流水"),
         t("国际银行账户 / Stripe·PayPal·Wise 近6月流水 / 服务器或SaaS订阅凭据")},
        {t("C"), t("我有行业身份"), t("有行业协会会员 / 国际职业身份"),
         t("协会会员证 / LinkedIn 身份+任职记录 / 付费跨境专业社群")},
        {t("D"), t("我被现有客户推荐"), t("有 Tavro 现有客户或行业 KOL 推荐"), t("推荐人信息（需电话核实）/ KOL 背书")},
        {t("E"), t("我有历史交易"), t("有跨境业务的资金往来记录"), t("近12月跨境业务流水 / 同类跨境网络服务发票")},
        {t("F"), t("我刚起步，正在筹备跨境业务"), t("业务尚未正式上线，但我有明确且真实的出海计划"), QString()},
    };
    return list;
}

// The order here is also the order of the checklist lines under path F.
const std::vector<Opt> &startupItems() {
    static const std::vector<Opt> list{
        {t("F1"), t("我投入过跨境学习/工具"), t("近期在跨境上有实际投入（培训课程 / 跨境SaaS订阅 / 专业书籍等）"),
         t("付费收据 + 课程/订阅截图 / 购买记录")},
        {t("F2"), t("我已在准备公司主体"), t("已注册或正在注册公司 / 公司有国际贸易经营范围"),
         t("注册证 / 代办协议+流程截图 / 营业执照经营范围")},
        {t("F3"), t("我有清晰的业务计划"),
         t("只需提供 1-2 页简要计划，包含目标市场、主营产品或推广渠道等（由于计划书需由创始人亲自审核，预计 3-7 个工作日，请您耐心等待）"),
         t("业务计划文档")},
        {t("F4"), t("我有团队/顾问关系"), t("跨境圈朋友 / 培训机构老师推荐 / 已签约咨询"), t("推荐人联系方式(需核实) / 咨询合同")},
        {t("F5"), t("我有启动资金"), t("有可用于跨境业务的启动资金（银行余额 / 投资协议 / 家庭支持）"),
         t("银行流水 / 投资协议 / 家庭支持声明+关系证明")},
    };
    return list;
}

// Exact, case-sensitive match; null for an unknown code, which callers use as the validity test.
const Opt *pathByCode(const QString &code) {
    for (const Opt &o : paths())
        if (o.code == code)
            return &o;
    return nullptr;
}

const Opt *itemByCode(const QString &code) {
    for (const Opt &o : startupItems())
        if (o.code == code)
            return &o;
    return nullptr;
}

// The picker shows this order as it stands, so a new entry belongs at its place by English name,
// before "OTHER". Pointers from countryByCode point into this list.
const std::vector<Country> &countries() {
    static const std::vector<Country> list{
        {t("AF"), t("阿富汗"), t("Afghanistan")},
        {t("AL"), t("阿尔巴尼亚"), t("Albania")},
        {t("DZ"), t("阿尔及利亚"), t("Algeria")},
        {t("AR"), t("阿根廷"), t("Argentina")},
        {t("AU"), t("澳大利亚"), t("Australia")},
        {t("AT"), t("奥地利"), t("Austria")},
        {t("BD"), t("孟加拉国"), t("Bangladesh")},
        {t("BE"), t("比利时"), t("Belgium")},
        {t("BR"), t("巴西"), t("Brazil")},
        {t("BG"), t("保加利亚"), t("Bulgaria")},
        {t("KH"), t("柬埔寨"), t("Cambodia")},
        {t("CA"), t("加拿大"), t("Canada")},
        {t("CL"), t("智利"), t("Chile")},
        {t("CN"), t("中国大陆"), t("China (Mainland)")},
        {t("CO"), t("哥伦比亚"), t("Colombia")},
        {t("HR"), t("克罗地亚"), t("Croatia")},
        {t("CZ"), t("捷克"), t("Czechia")},
        {t("DK"), t("丹麦"), t("Denmark")},
        {t("EG"), t("埃及"), t("Egypt")},
        {t("EE"), t("爱沙尼亚"), t("Estonia")},
        {t("ET"), t("埃塞俄比亚"), t("Ethiopia")},
        {t("FI"), t("芬兰"), t("Finland")},
        {t("FR"), t("法国"), t("France")},
        {t("DE"), t("德国"), t("Germany")},
        {t("GH"), t("加纳"), t("Ghana")},
        {t("GR"), t("希腊"), t("Greece")},
        {t("HK"), t("中国香港"), t("Hong Kong SAR")},
        {t("HU"), t("匈牙利"), t("Hungary")},
        {t("IS"), t("冰岛"), t("Iceland")},
        {t("IN"), t("印度"), t("India")},
        {t("ID"), t("印度尼西亚"), t("Indonesia")},
        {t("IR"), t("伊朗"), t("Iran")},
        {t("IQ"), t("伊拉克"), t("Iraq")},
        {t("IE"), t("爱尔兰"), t("Ireland")},
        {t("IL"), t("以色列"), t("Israel")},
        {t("IT"), t("意大利"), t("Italy")},
        {t("JP"), t("日本"), t("Japan")},
        {t("JO"), t("约旦"), t("Jordan")},
        {t("KZ"), t("哈萨克斯坦"), t("Kazakhstan")},
        {t("KE"), t("肯尼亚"), t("Kenya")},
        {t("KW"), t("科威特"), t("Kuwait")},
        {t("LA"), t("老挝"), t("Laos")},
        {t("LV"), t("拉脱维亚"), t("Latvia")},
        {t("LB"), t("黎巴嫩"), t("Lebanon")},
        {t("LT"), t("立陶宛"), t("Lithuania")},
        {t("LU"), t("卢森堡"), t("Luxembourg")},
        {t("MO"), t("中国澳门"), t("Macao SAR")},
        {t("MY"), t("马来西亚"), t("Malaysia")},
        {t("MX"), t("墨西哥"), t("Mexico")},
        {t("MN"), t("蒙古"), t("Mongolia")},
        {t("MA"), t("摩洛哥"), t("Morocco")},
        {t("MM"), t("缅甸"), t("Myanmar")},
        {t("NP"), t("尼泊尔"), t("Nepal")},
        {t("NL"), t("荷兰"), t("Netherlands")},
        {t("NZ"), t("新西兰"), t("New Zealand")},
        {t("NG"), t("尼日利亚"), t("Nigeria")},
        {t("NO"), t("挪威"), t("Norway")},
        {t("OM"), t("阿曼"), t("Oman")},
        {t("PK"), t("巴基斯坦"), t("Pakistan")},
        {t("PE"), t("秘鲁"), t("Peru")},
        {t("PH"), t("菲律宾"), t("Philippines")},
        {t("PL"), t("波兰"), t("Poland")},
        {t("PT"), t("葡萄牙"), t("Portugal")},
        {t("QA"), t("卡塔尔"), t("Qatar")},
        {t("RO"), t("罗马尼亚"), t("Romania")},
        {t("RU"), t("俄罗斯"), t("Russia")},
        {t("SA"), t("沙特阿拉伯"), t("Saudi Arabia")},
        {t("RS"), t("塞尔维亚"), t("Serbia")},
        {t("SG"), t("新加坡"), t("Singapore")},
        {t("SK"), t("斯洛伐克"), t("Slovakia")},
        {t("SI"), t("斯洛文尼亚"), t("Slovenia")},
        {t("ZA"), t("南非"), t("South Africa")},
        {t("KR"), t("韩国"), t("South Korea")},
        {t("ES"), t("西班牙"), t("Spain")},
        {t("LK"), t("斯里兰卡"), t("Sri Lanka")},
        {t("SE"), t("瑞典"), t("Sweden")},
        {t("CH"), t("瑞士"), t("Switzerland")},
        {t("TW"), t("中国台湾"), t("Taiwan")},
        {t("TH"), t("泰国"), t("Thailand")},
        {t("TR"), t("土耳其"), t("Turkey")},
        {t("UA"), t("乌克兰"), t("Ukraine")},
        {t("AE"), t("阿联酋"), t("United Arab Emirates")},
        {t("GB"), t("英国"), t("United Kingdom")},
        {t("US"), t("美国"), t("United States")},
        {t("UZ"), t("乌兹别克斯坦"), t("Uzbekistan")},
        {t("VN"), t("越南"), t("Vietnam")},
        {t("OTHER"), t("其他国家 / 地区"), t("Other")},
    };
    return list;
}

// Null for a code not in the list. "OTHER" is an ordinary entry here and is found like any
// country.
const Country *countryByCode(const QString &code) {
    for (const Country &c : countries())
        if (c.code == code)
            return &c;
    return nullptr;
}

QString countryLine(const Country &c) { return c.zh + QStringLiteral("  ") + c.en; }

std::vector<Country> searchCountries(const QString &query) {
    const QString q = query.trimmed().toLower();
    // A blank query means no filter, so the picker opens with the full list.
    if (q.isEmpty())
        return countries();
    std::vector<Country> out;
    // The query " HK " becomes "hk" and finds Hong Kong by its code; "land" finds Finland, Iceland
    // and others by their English names.
    for (const Country &c : countries())
        if (c.zh.toLower().contains(q) || c.en.toLower().contains(q) || c.code.toLower().contains(q))
            out.push_back(c);
    return out;
}

// Being an individual outweighs the country, so a country chosen earlier has no effect on the
// line. A company without a country has no line yet, and one from anywhere but CN or HK, "OTHER"
// included, gets the general text.
QString entityDocText(bool individual, const std::optional<QString> &country) {
    if (individual)
        return t("专业执业证 / 海外学历证 / 公司在职证明 等任一");
    if (!country)
        return {};
    if (*country == QLatin1String("CN"))
        return t("营业执照（或个体工商户/律所执业证/办学许可） + 法定代表人身份证正反面");
    if (*country == QLatin1String("HK"))
        return t("商业登记证(BR) + 公司注册证(CI)（或 NNC1/NAR1）");
    return t("公司注册证 + 最终受益人(UBO)信息");
}

QStringList docChecklist(const Choices &c) {
    QStringList out;
    const QString entity = entityDocText(c.individual, c.country);
    if (!entity.isEmpty())
        out << entity;
    if (c.path == QLatin1String("F")) {
        // Walks the fixed list rather than the ticked one, so ticking F3 and then F1 still lists
        // F1's papers first. With nothing ticked, path F adds no line.
        for (const Opt &item : startupItems())
            if (c.fItems.contains(item.code))
                out << item.docs;
    } else if (const Opt *p = pathByCode(c.path); p && !p->docs.isEmpty()) {
        // A company in CN on path B thus gets two lines: the business licence text and path B's
        // documents.
        out << p->docs;
    }
    return out;
}

// An unset country compares unequal to both codes and would give a company "1C"; submitRefusal
// stops that case before a body is built.
QString mapEntityType(bool individual, const std::optional<QString> &country) {
    if (individual)
        return QStringLiteral("1D");
    if (country == QStringLiteral("CN"))
        return QStringLiteral("1A");
    if (country == QStringLiteral("HK"))
        return QStringLiteral("1B");
    return QStringLiteral("1C");
}

// The order of the checks decides which message appears when several fail: the pledge, then the
// country, then path F's items. An individual may leave the country out.
QString submitRefusal(const Choices &c) {
    if (!c.pledged)
        return t("请勾选承诺项");
    if (!c.individual && !c.country)
        return t("请先选择注册国家 / 地区");
    if (c.path == QLatin1String("F")) {
        // Counts ticked items, which toggleItem keeps free of duplicates and unknown codes.
        if (c.fItems.size() < 2)
            return t("请至少勾选两项您能提供证明的选项");
        // F1 with F5 is the one pair refused, since both count as supporting evidence only. F1
        // with F3 passes, and so does F1, F5 and F2, because the count is then three.
        if (c.fItems.size() == 2 && c.fItems.contains(QStringLiteral("F1")) && c.fItems.contains(QStringLiteral("F5")))
            return t("当前选择均属于辅助意图，请务必加选至少一项核心意图资料");
    }
    return {};
}

nlohmann::json submitBody(const Choices &c) {
    // Created as an array so that it goes out as [] when nothing is added; a default json value
    // would go out as null.
    nlohmann::json items = nlohmann::json::array();
    if (c.path == QLatin1String("F"))
        for (const QString &code : c.fItems)
            items.push_back(code.toStdString());
    // The country itself is not sent, only the entity type drawn from it. An individual on path F
    // who ticked F2 and then F1 sends "1D", "F" and ["F2", "F1"], in ticking order.
    return {{"entity_type", mapEntityType(c.individual, c.country).toStdString()},
            {"biz_path", c.path.toStdString()},
            {"f_items", items}};
}

QString tooLargeText() { return t("文件过大（单个 ≤ 10MB · 总计 ≤ 50MB）"); }

// Looks at the size alone: 10485760 bytes pass and one more is refused. A missing file gets no
// refusal here and is left to the upload to report.
QString localFileRefusal(const QString &path) {
    const QFileInfo info(path);
    if (info.exists() && info.size() > kMaxFileBytes)
        return tooLargeText();
    return {};
}

// The status is looked at before ok and msg, so an oversized file reads the same whether it was
// stopped locally or by the server.
QString uploadMessage(int http, bool ok, const QString &msg) {
    if (http == 413)
        return tooLargeText();
    if (http == 415)
        return t("文件格式不支持，请上传 jpg、png 或 pdf 格式文件");
    return outcomeText(ok, msg, t("上传成功"), t("上传失败"));
}

QString submitMessage(bool ok, const QString &msg) {
    return outcomeText(ok, msg, t("资料提交成功！我们将全速为您审核，请耐心等待。"), t("提交失败"));
}

} // namespace tavro::kyc_page
