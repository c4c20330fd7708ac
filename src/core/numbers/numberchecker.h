#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <string>

class Options;
struct LibraryVerdict;

// Why a number was taken out of the list.
enum class NumberProblem {
    None,
    TooShort,   // "号码太短"
    TooLong,    // "号码太长"
    NotANumber, // "不是号码": letters or other signs
    Invalid,    // "不是有效号码": the right length, but no number of the region
    NotMobile,  // "不是手机号码" (only with MobileOnly)
};
[[nodiscard]] QString NumberProblemText(NumberProblem problem);

struct NumberCheckSettings
{
    QString region = QStringLiteral("CN"); // ISO 3166 region of numbers written without "+"
    bool mobileOnly = true;                // numbers that are not mobile numbers are taken out

    // From the options NumberRegion and MobileOnly.
    [[nodiscard]] static NumberCheckSettings fromOptions(const Options &options);
};

struct NumberVerdict
{
    NumberProblem problem = NumberProblem::None;
    // The number as it goes into the list when problem is None: the region's
    // numbers in national form, digits only ("13912345678", a landline with
    // its trunk prefix "01012345678"); other countries' numbers in "+" form
    // ("+447911123456").
    QString number;

    [[nodiscard]] bool ok() const { return problem == NumberProblem::None; }
};

// Checks one phone number at a time with libphonenumber. Before asking the
// library, blanks, dashes, dots and brackets are left out and full-width
// digits read as ASCII; "+86", "0086" and "86" in front of a region's number
// are the library's to strip. Numbers that are not valid numbers of the
// region, and not valid international numbers in "+" (or "00") form, fail.
//
// The library takes some 15 µs a number; check() keeps the library's verdict
// for numbers of the same length and the same first digits (kCachePrefix),
// after three numbers of that prefix (the one asked, the one ending in
// zeros, the one ending in nines) got the same verdict. A prefix where they
// differ always goes to the library. Not thread-safe: one checker a thread.
class NumberChecker
{
public:
    explicit NumberChecker(NumberCheckSettings settings = {});
    ~NumberChecker();
    NumberChecker(const NumberChecker &) = delete;
    NumberChecker &operator=(const NumberChecker &) = delete;

    [[nodiscard]] const NumberCheckSettings &settings() const { return m_settings; }
    // False when the region is unknown to the library (then every number fails).
    [[nodiscard]] bool regionKnown() const;
    // The region's country calling code (86 for CN); 0 when the region or the
    // library is unknown.
    [[nodiscard]] int countryCode() const;
    // Why the phone number library could not be loaded (then every number
    // fails: check nothing), or empty.
    [[nodiscard]] QString libraryProblem() const;

    // One number, through the cache.
    [[nodiscard]] NumberVerdict check(QStringView text);
    // One number, always asked of the library.
    [[nodiscard]] NumberVerdict checkWithLibrary(QStringView text) const;

    // How many leading digits key the cache, and the prefixes held.
    static constexpr int kCachePrefix = 5;
    [[nodiscard]] qsizetype cachedPrefixes() const;

private:
    [[nodiscard]] LibraryVerdict askLibrary(const std::string &cleaned) const;

    struct Cache;
    NumberCheckSettings m_settings;
    std::unique_ptr<Cache> m_cache;
};
