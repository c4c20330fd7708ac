/*
 * Holds the sixteen window settings as a list built from one fixed table of rows, which gives each
 * control its kind, default and caption. The list keeps the table's order and size for its whole
 * life, because setters change values only. Lookups scan linearly for the exact control name, and
 * setters refuse unknown names or the wrong kind. Equality compares items position by position,
 * and ParseSettingBoolean reads the stored Booleans for both the store and the migration.
 */
#include "windowsettings.h"

#include "websvc/smsapi.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// defaultText applies only to Text rows and defaultChecked only to Checked rows; the four radio
// buttons share one label.
struct Row
{
    const char *control;
    WindowSetting::Kind kind;
    const char *defaultText;
    bool defaultChecked;
    const char *label;
};

using K = WindowSetting::Kind;

// Store order, defaults and captions. edtAutoUpgrade and edtWeb1Http get
// their defaults from the options (see defaults()).
constexpr Row kRows[] = {
    {"cbBaudRate", K::Text, "19200", false, "波特率"},
    {"cbByteSize", K::Text, "8", false, "数据位"},
    {"cbCom", K::Text, "1", false, "端口"},
    {"cbParity", K::Text, "无", false, "校验位"},
    {"cbPhoneMul", K::Checked, "", false, "手机发送内容自动分割"},
    {"cbSendStatReturn", K::Checked, "", false, "回复发送状态"},
    {"cbStopBits", K::Text, "1", false, "停止位"},
    {"chkOneSend", K::Checked, "", false, "逐个发送"},
    {"edtAutoUpgrade", K::Text, "", false, "自动更新地址"},
    {"edtPassword", K::Text, "", false, "密码"},
    {"edtUser", K::Text, "", false, "帐号"},
    {"edtWeb1Http", K::Text, "", false, "通道2接口地址"},
    {"rbMobile", K::Checked, "", false, "短信发送方式"},
    {"rbPhone", K::Checked, "", true, "短信发送方式"},
    {"rbWeb", K::Checked, "", false, "短信发送方式"},
    {"rbWeb1", K::Checked, "", false, "短信发送方式"},
};

// Exact, case-sensitive linear search; an unknown name gives nullptr.
const Row *row(const QString &control)
{
    for (const Row &r : kRows)
        if (control == QLatin1String(r.control))
            return &r;
    return nullptr;
}

} // namespace

// Items follow the table order. The two option-backed texts are then overwritten; find cannot
// return null here because both names are in the table.
WindowSettings::WindowSettings()
{
    for (const Row &r : kRows)
        m_items.append({QString::fromLatin1(r.control), r.kind, QString::fromUtf8(r.defaultText), r.defaultChecked});
    find(QStringLiteral("edtAutoUpgrade"))->text = Options::defaultValue(Option::UpdateUrl);
    find(QStringLiteral("edtWeb1Http"))->text = defaultWeb2Address();
}

WindowSettings WindowSettings::defaults(const Options &options)
{
    WindowSettings s;
    // Starts from the constructor's values and replaces only these two. The web host is trimmed
    // before it is built into the address.
    s.setText(QStringLiteral("edtAutoUpgrade"), options.value(Option::UpdateUrl));
    s.setText(QStringLiteral("edtWeb1Http"), DefaultSmsApiAddress(options.value(Option::WebService2Host).trimmed()));
    return s;
}

QString WindowSettings::defaultWeb2Address()
{
    return DefaultSmsApiAddress(Options::defaultValue(Option::WebService2Host));
}

const QStringList &WindowSettings::controlNames()
{
    // Built once on first use; the static list keeps the returned reference valid for the whole
    // run.
    static const QStringList names = [] {
        QStringList n;
        for (const Row &r : kRows)
            n << QString::fromLatin1(r.control);
        return n;
    }();
    return names;
}

std::optional<WindowSetting::Kind> WindowSettings::kindOf(const QString &control)
{
    const Row *r = row(control);
    return r ? std::optional(r->kind) : std::nullopt;
}

QString WindowSettings::label(const QString &control)
{
    const Row *r = row(control);
    // An unknown control falls back to its own name, so messages still show something readable.
    return r ? QString::fromUtf8(r->label) : control;
}

QString WindowSettings::text(const QString &control) const
{
    const WindowSetting *s = find(control);
    // An unknown control and a Checked control both give an empty text, so the caller cannot tell
    // them apart.
    return s && s->kind == K::Text ? s->text : QString();
}

bool WindowSettings::checked(const QString &control) const
{
    const WindowSetting *s = find(control);
    return s && s->kind == K::Checked && s->checked;
}

bool WindowSettings::setText(const QString &control, const QString &text)
{
    WindowSetting *s = find(control);
    if (!s || s->kind != K::Text)
        return false;
    s->text = text;
    return true;
}

bool WindowSettings::setChecked(const QString &control, bool checked)
{
    WindowSetting *s = find(control);
    if (!s || s->kind != K::Checked)
        return false;
    s->checked = checked;
    return true;
}

const WindowSetting *WindowSettings::find(const QString &control) const
{
    // Names are unique in the table, so at most one item matches.
    for (const WindowSetting &s : m_items)
        if (s.control == control)
            return &s;
    return nullptr;
}

WindowSetting *WindowSettings::find(const QString &control)
{
    for (WindowSetting &s : m_items)
        if (s.control == control)
            return &s;
    return nullptr;
}

bool operator==(const WindowSettings &a, const WindowSettings &b)
{
    // Relies on both sides coming from the same table, so size and order match. Only the value of
    // the item's kind is compared: a text left on a Checked item does not count.
    for (qsizetype i = 0; i < a.m_items.size(); ++i) {
        const WindowSetting &x = a.m_items[i];
        const WindowSetting &y = b.m_items[i];
        if (x.kind == K::Text ? x.text != y.text : x.checked != y.checked)
            return false;
    }
    return true;
}

std::optional<bool> ParseSettingBoolean(const QString &text)
{
    // Surrounding blanks are ignored, so " true " gives true.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Any length of digits: "0000" is false, a number too big for an int is true.
    static const QRegularExpression whole(QStringLiteral("^[+-]?([0-9]+)$"));
    // The sign is matched but not captured. For example, "+007" gives digits "007", which is true;
    // "-0" is false; "1.0" and "" match nothing and give nullopt.
    const QRegularExpressionMatch m = whole.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QStringView digits = m.capturedView(1);
    return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c != u'0'; });
}
