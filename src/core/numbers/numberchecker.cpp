/*
 * Checks phone numbers through a number library loaded once per NumberChecker. The text is first
 * cut down to digits with an optional leading "+". The library then gives a verdict for the
 * configured region and the mobile-only choice, and toVerdict turns that into a problem or a
 * normalised number. check() caches verdicts by plus sign, length and leading digits, and trusts a
 * cached verdict only when the library agrees at the lowest and highest numbers of that prefix;
 * checkWithLibrary() always asks the library.
 */
#include "numberchecker.h"

#include "numberlibraries.h"
#include "numbersheet.h"

#include "platform/options.h"

#include <string>
#include <unordered_map>

namespace {

// The shortest and longest digit strings the cache takes (ITU-T E.164 allows
// 15 digits after the country code; a trunk or an international prefix adds
// a few).
constexpr int kCacheMinLength = NumberChecker::kCachePrefix + 1;
// The key keeps the length in bits 20-24, which 20 fits.
constexpr int kCacheMaxLength = 20;

// The number as digits with an optional leading "+": separators left out,
// full-width digits and plus as ASCII. False when anything else is in it.
bool cleanNumber(QStringView text, std::string &out)
{
    // Cleared first because check() passes a reused buffer.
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
    // Text with no digits, such as a lone "+", is not a number.
    return !out.empty() && out != "+";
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
        // The trunk, then the cleaned digits from index strip on: trunk "0" and strip 3 on
        // "+4420..." give "020...". strip must not exceed the length of cleaned.
        out.number = QString::fromLatin1(v.trunk);
        out.number += QLatin1StringView(cleaned.data() + v.strip, qsizetype(cleaned.size()) - v.strip);
    }
    return out;
}

} // namespace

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
    // Any non-zero value means mobile only.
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
    const NumberLibraries *library = nullptr; // null when the module could not be loaded
    QString libraryProblem;
    std::string region;
    std::unordered_map<quint32, Entry> entries;
    std::string cleaned; // reused buffer
};

NumberChecker::NumberChecker(NumberCheckSettings settings)
    : m_settings(std::move(settings)), m_cache(std::make_unique<Cache>())
{
    m_cache->region = m_settings.region.toStdString();
    // Loaded once; on failure library stays null and the reason stays in libraryProblem.
    m_cache->library = LoadNumberLibraries(&m_cache->libraryProblem);
}

NumberChecker::~NumberChecker() = default;

bool NumberChecker::regionKnown() const
{
    return countryCode() != 0;
}

int NumberChecker::countryCode() const
{
    return m_cache->library ? m_cache->library->countryCodeForRegion(m_cache->region) : 0;
}

QString NumberChecker::libraryProblem() const
{
    return m_cache->library ? QString() : m_cache->libraryProblem;
}

LibraryVerdict NumberChecker::askLibrary(const std::string &cleaned) const
{
    if (!m_cache->library)
        return {};
    return m_cache->library->askLibrary(cleaned, m_settings.mobileOnly, m_cache->region);
}

qsizetype NumberChecker::cachedPrefixes() const
{
    qsizetype n = 0;
    // Counts only uniform entries; prefixes found mixed stay in the map but are not counted.
    for (const auto &[key, entry] : m_cache->entries)
        n += entry.uniform ? 1 : 0;
    return n;
}

NumberVerdict NumberChecker::checkWithLibrary(QStringView text) const
{
    // Uses a local buffer and no cache, so this const path leaves the shared state alone.
    std::string cleaned;
    if (!cleanNumber(text, cleaned))
        return {NumberProblem::NotANumber, {}};
    return toVerdict(askLibrary(cleaned), cleaned);
}

NumberVerdict NumberChecker::check(QStringView text)
{
    std::string &cleaned = m_cache->cleaned;
    if (!cleanNumber(text, cleaned))
        return {NumberProblem::NotANumber, {}};
    // "+" and the digits after it: the prefix counts digits only.
    const int plus = cleaned.front() == '+' ? 1 : 0;
    const auto length = int(cleaned.size());
    // Too few digits or too many characters bypass the cache; the lower bound ignores the "+",
    // while the upper bound counts it.
    if (length - plus < kCacheMinLength || length > kCacheMaxLength)
        return toVerdict(askLibrary(cleaned), cleaned);
    quint32 prefix = 0;
    for (int i = plus; i < plus + kCachePrefix; ++i)
        prefix = prefix * 10 + quint32(cleaned[size_t(i)] - '0');
    // For example, "+", 14 characters and prefix P give (1<<25)|(14<<20)|P, so the same digits
    // with and without "+" are cached apart.
    const quint32 key = (quint32(plus) << 25) | (quint32(length) << 20) | prefix;
    auto it = m_cache->entries.find(key);
    if (it == m_cache->entries.end()) {
        // First number of this prefix and length: the library's verdict on it
        // and on the lowest and the highest number of the prefix.
        Cache::Entry entry;
        entry.verdict = askLibrary(cleaned);
        const std::string head = cleaned.substr(0, size_t(plus + kCachePrefix));
        const std::string low = head + std::string(size_t(length - plus - kCachePrefix), '0');
        const std::string high = head + std::string(size_t(length - plus - kCachePrefix), '9');
        // Uniform needs four things: the same verdict at both ends, a non-negative strip so each
        // number is rebuilt from its own digits, a cacheable verdict, and no problem.
        entry.uniform = entry.verdict.sameAs(askLibrary(low)) && entry.verdict.sameAs(askLibrary(high)) &&
                        entry.verdict.strip >= 0 && entry.verdict.cacheable &&
                        entry.verdict.problem == NumberProblem::None;
        it = m_cache->entries.emplace(key, std::move(entry)).first;
        return toVerdict(it->second.verdict, cleaned);
    }
    // Mixed prefixes are stored too, so later numbers skip the three-query probe and go straight
    // to the library.
    if (!it->second.uniform)
        return toVerdict(askLibrary(cleaned), cleaned);
    return toVerdict(it->second.verdict, cleaned);
}
