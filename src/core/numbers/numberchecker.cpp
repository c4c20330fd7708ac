#include "numberchecker.h"

#include "platform/options.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <string>
#include <unordered_map>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The shortest and longest digit strings the cache takes (ITU-T E.164 allows
// 15 digits after the country code; a trunk or an international prefix adds
// a few).
constexpr int kCacheMinLength = NumberChecker::kCachePrefix + 1;
constexpr int kCacheMaxLength = 20;

// The number as digits with an optional leading "+": separators left out,
// full-width digits and plus as ASCII. False when anything else is in it.
bool cleanNumber(QStringView text, std::string &out)
{
    out.clear();
    for (QChar ch : text) {
        char16_t c = ch.unicode();
        if (c >= u'\uff10' && c <= u'\uff19')
            c = char16_t(u'0' + (c - u'\uff10'));
        else if (c == u'\uff0b')
            c = u'+';
        if (c >= u'0' && c <= u'9')
            out.push_back(char(c));
        else if (c == u'+' && out.empty())
            out.push_back('+');
        else if (!IsNumberSeparator(c))
            return false;
    }
    return !out.empty() && out != "+";
}

NumberProblem lengthProblem(PhoneNumberUtil::ValidationResult result)
{
    switch (result) {
    case PhoneNumberUtil::TOO_SHORT:
        return NumberProblem::TooShort;
    case PhoneNumberUtil::TOO_LONG:
        return NumberProblem::TooLong;
    case PhoneNumberUtil::INVALID_COUNTRY_CODE:
        return NumberProblem::NotANumber;
    default:
        return NumberProblem::Invalid;
    }
}

// The library's verdict on a cleaned number, with how the list's form of a
// valid region number comes out of its digits: leave out the first `strip`
// digits and put `trunk` in front.
struct LibraryVerdict
{
    NumberProblem problem = NumberProblem::NotANumber;
    bool national = false; // a number of the region, written in national form
    int strip = 0;
    std::string trunk;
    std::string international; // "+" form of another country's number
    // Read in national form (not after "+" or an international prefix, where
    // the country code's length moves everything after it): only such a
    // verdict may stand for the prefix.
    bool cacheable = false;

    [[nodiscard]] bool sameAs(const LibraryVerdict &o) const
    {
        return problem == o.problem && national == o.national && strip == o.strip && trunk == o.trunk &&
               international.empty() && o.international.empty();
    }
};

LibraryVerdict askLibrary(const std::string &cleaned, const NumberCheckSettings &settings, const std::string &region)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    LibraryVerdict v;
    PhoneNumber number;
    const PhoneNumberUtil::ErrorType parsed = util.ParseAndKeepRawInput(cleaned, region, &number);
    const PhoneNumber::CountryCodeSource source = number.country_code_source();
    if (parsed == PhoneNumberUtil::NO_PARSING_ERROR &&
        (source == PhoneNumber::FROM_DEFAULT_COUNTRY || source == PhoneNumber::FROM_NUMBER_WITHOUT_PLUS_SIGN ||
         source == PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN)) {
        // Nothing but "+" and the country code was taken off the front: a
        // national prefix or a carrier code is stripped or not depending on
        // the digits after it, so such numbers are always asked.
        std::string nsn;
        util.GetNationalSignificantNumber(number, &nsn);
        const size_t cc =
            source == PhoneNumber::FROM_DEFAULT_COUNTRY ? 0 : std::to_string(number.country_code()).size();
        const size_t plus = source == PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN ? 1 : 0;
        v.cacheable = nsn.size() + cc + plus == cleaned.size();
    }
    switch (parsed) {
    case PhoneNumberUtil::NO_PARSING_ERROR:
        break;
    case PhoneNumberUtil::TOO_SHORT_NSN:
    case PhoneNumberUtil::TOO_SHORT_AFTER_IDD:
        v.problem = NumberProblem::TooShort;
        return v;
    case PhoneNumberUtil::TOO_LONG_NSN:
        v.problem = NumberProblem::TooLong;
        return v;
    default:
        v.problem = NumberProblem::NotANumber;
        return v;
    }
    if (!util.IsValidNumber(number)) {
        // The mobile lengths tell "too short" or "too long" for a number
        // meant for an SMS, the general ones else.
        PhoneNumberUtil::ValidationResult why =
            settings.mobileOnly ? util.IsPossibleNumberForTypeWithReason(number, PhoneNumberUtil::MOBILE)
                                : util.IsPossibleNumberWithReason(number);
        if (why == PhoneNumberUtil::INVALID_LENGTH)
            why = util.IsPossibleNumberWithReason(number);
        v.problem = lengthProblem(why);
        return v;
    }
    const bool international =
        source == PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN || source == PhoneNumber::FROM_NUMBER_WITH_IDD;
    if (settings.mobileOnly) {
        const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(number);
        if (type != PhoneNumberUtil::MOBILE && type != PhoneNumberUtil::FIXED_LINE_OR_MOBILE) {
            v.problem = NumberProblem::NotMobile;
            return v;
        }
    }
    v.problem = NumberProblem::None;
    if (number.country_code() != util.GetCountryCodeForRegion(region)) {
        if (!international) {
            // Only a "+" (or international prefix) form names another country.
            v.problem = NumberProblem::Invalid;
            return v;
        }
        util.Format(number, PhoneNumberUtil::E164, &v.international);
        return v;
    }
    std::string nsn;
    util.GetNationalSignificantNumber(number, &nsn);
    std::string formatted;
    util.Format(number, PhoneNumberUtil::NATIONAL, &formatted);
    std::string digits;
    for (char c : formatted)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    const std::string plain = cleaned.front() == '+' ? cleaned.substr(1) : cleaned;
    if (digits.size() < nsn.size() || digits.compare(digits.size() - nsn.size(), nsn.size(), nsn) != 0 ||
        plain.size() < nsn.size() || plain.compare(plain.size() - nsn.size(), nsn.size(), nsn) != 0) {
        // A national form that is not trunk + significant number: keep it whole.
        v.international.clear();
        v.trunk = digits;
        v.strip = -1;
        v.national = true;
        return v;
    }
    v.national = true;
    v.trunk = digits.substr(0, digits.size() - nsn.size());
    v.strip = int(cleaned.size() - nsn.size());
    return v;
}

NumberVerdict toVerdict(const LibraryVerdict &v, const std::string &cleaned)
{
    NumberVerdict out;
    out.problem = v.problem;
    if (v.problem != NumberProblem::None)
        return out;
    if (!v.international.empty()) {
        out.number = QString::fromLatin1(v.international);
    } else if (v.strip < 0) {
        out.number = QString::fromLatin1(v.trunk);
    } else {
        out.number = QString::fromLatin1(v.trunk);
        out.number += QLatin1StringView(cleaned.data() + v.strip, qsizetype(cleaned.size()) - v.strip);
    }
    return out;
}

} // namespace

bool IsNumberSeparator(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'-':
    case u'.':
    case u'(':
    case u')':
    case u'\u3000': // ideographic space
    case u'\u00a0': // no-break space
    case u'\uff08': // full-width brackets
    case u'\uff09':
    case u'\uff0d': // full-width hyphen-minus
    case u'\uff0e': // full-width full stop
    case u'\u2010': // hyphens and dashes
    case u'\u2011':
    case u'\u2012':
    case u'\u2013':
    case u'\u2014':
        return true;
    default:
        return false;
    }
}

QString NumberProblemText(NumberProblem problem)
{
    switch (problem) {
    case NumberProblem::None:
        return {};
    case NumberProblem::TooShort:
        return QStringLiteral("号码太短");
    case NumberProblem::TooLong:
        return QStringLiteral("号码太长");
    case NumberProblem::NotANumber:
        return QStringLiteral("不是号码");
    case NumberProblem::Invalid:
        return QStringLiteral("不是有效号码");
    case NumberProblem::NotMobile:
        return QStringLiteral("不是手机号码");
    }
    return {};
}

NumberCheckSettings NumberCheckSettings::fromOptions(const Options &options)
{
    NumberCheckSettings s;
    const QString region = options.value(Option::NumberRegion).trimmed().toUpper();
    if (!region.isEmpty())
        s.region = region;
    s.mobileOnly = options.intValue(Option::MobileOnly) != 0;
    return s;
}

struct NumberChecker::Cache
{
    struct Entry
    {
        bool uniform = false;
        LibraryVerdict verdict;
    };
    std::string region;
    std::unordered_map<quint32, Entry> entries;
    std::string cleaned; // reused buffer
};

NumberChecker::NumberChecker(NumberCheckSettings settings)
    : m_settings(std::move(settings)), m_cache(std::make_unique<Cache>())
{
    m_cache->region = m_settings.region.toStdString();
}

NumberChecker::~NumberChecker() = default;

bool NumberChecker::regionKnown() const
{
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(m_cache->region) != 0;
}

qsizetype NumberChecker::cachedPrefixes() const
{
    qsizetype n = 0;
    for (const auto &[key, entry] : m_cache->entries)
        n += entry.uniform ? 1 : 0;
    return n;
}

NumberVerdict NumberChecker::checkWithLibrary(QStringView text) const
{
    std::string cleaned;
    if (!cleanNumber(text, cleaned))
        return {NumberProblem::NotANumber, {}};
    return toVerdict(askLibrary(cleaned, m_settings, m_cache->region), cleaned);
}

NumberVerdict NumberChecker::check(QStringView text)
{
    std::string &cleaned = m_cache->cleaned;
    if (!cleanNumber(text, cleaned))
        return {NumberProblem::NotANumber, {}};
    // "+" and the digits after it: the prefix counts digits only.
    const int plus = cleaned.front() == '+' ? 1 : 0;
    const auto length = int(cleaned.size());
    if (length - plus < kCacheMinLength || length > kCacheMaxLength)
        return toVerdict(askLibrary(cleaned, m_settings, m_cache->region), cleaned);
    quint32 prefix = 0;
    for (int i = plus; i < plus + kCachePrefix; ++i)
        prefix = prefix * 10 + quint32(cleaned[size_t(i)] - '0');
    const quint32 key = (quint32(plus) << 25) | (quint32(length) << 20) | prefix;
    auto it = m_cache->entries.find(key);
    if (it == m_cache->entries.end()) {
        // First number of this prefix and length: the library's verdict on it
        // and on the lowest and the highest number of the prefix.
        Cache::Entry entry;
        entry.verdict = askLibrary(cleaned, m_settings, m_cache->region);
        const std::string head = cleaned.substr(0, size_t(plus + kCachePrefix));
        const std::string low = head + std::string(size_t(length - plus - kCachePrefix), '0');
        const std::string high = head + std::string(size_t(length - plus - kCachePrefix), '9');
        entry.uniform = entry.verdict.sameAs(askLibrary(low, m_settings, m_cache->region)) &&
                        entry.verdict.sameAs(askLibrary(high, m_settings, m_cache->region)) &&
                        entry.verdict.strip >= 0 && entry.verdict.cacheable &&
                        entry.verdict.problem == NumberProblem::None;
        it = m_cache->entries.emplace(key, std::move(entry)).first;
        return toVerdict(it->second.verdict, cleaned);
    }
    if (!it->second.uniform)
        return toVerdict(askLibrary(cleaned, m_settings, m_cache->region), cleaned);
    return toVerdict(it->second.verdict, cleaned);
}
