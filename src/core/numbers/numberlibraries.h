#pragma once

#include "numberchecker.h"
#include "numberfile.h"
#include "spreadsheetfile.h"

#include <QString>
#include <QStringList>

#include <string>

// liborcus, FreeXL and libphonenumber (with protobuf, abseil and boost behind
// them) are loaded at the first spreadsheet import or number check, not at
// program start: they live in a module of their own ("libsms-numbers.so",
// built from spreadsheetfile.cpp, numbersheet.cpp and numbersmodule.cpp).
// Linked into the program, they cost every start some thousands of symbol
// bindings and their static constructors, for tools most starts never use.

// libphonenumber's verdict on a cleaned number (digits with an optional
// leading "+"), with how the list's form of a valid region number comes out
// of its digits: leave out the first `strip` digits and put `trunk` in front.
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

// What the module offers. The layout is checked by kNumberLibrariesLayout,
// so a module of another build is refused instead of called.
struct NumberLibraries
{
    const char *layout;
    NumberFileResult (*readSpreadsheet)(const QString &path, SpreadsheetKind kind);
    LibraryVerdict (*askLibrary)(const std::string &cleaned, bool mobileOnly, const std::string &region);
    // The country calling code of an ISO 3166 region, 0 when the library does not know it.
    int (*countryCodeForRegion)(const std::string &region);
};
inline constexpr char kNumberLibrariesLayout[] = "sms-numbers/1 " SMS_VERSION_TEXT;

// The module's entry point (C linkage, the only symbol it exports).
extern "C" __attribute__((visibility("default"))) const NumberLibraries *SmsNumberLibraries();

// The module's calls, loaded on the first use (any thread; loaded once for
// the process). Null when the module cannot be loaded; then *error (when
// given) says why in the operator's words.
[[nodiscard]] const NumberLibraries *LoadNumberLibraries(QString *error = nullptr);

// The folder the module was loaded from (loading it when not yet loaded),
// or empty with *error set.
[[nodiscard]] QString NumberLibrariesFolder(QString *error = nullptr);

// The same from the given module files, tried in order (for tests).
[[nodiscard]] const NumberLibraries *LoadNumberLibrariesFrom(const QStringList &files, QString *error);

// Where the program looks for the module: where the package puts it
// ("../lib/sms/" from the program's folder, after GNUInstallDirs), beside
// the program (the build folder, a portable folder), then by name through
// the program's library path (only the tests and benchmarks carry one).
[[nodiscard]] QStringList NumberLibrariesFiles();
