// The numbers module's entry (see numberlibraries.h) and the phone number
// library's side of NumberChecker: libphonenumber is loaded with the module.

#include "numberlibraries.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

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

LibraryVerdict askPhoneNumberLibrary(const std::string &cleaned, bool mobileOnly, const std::string &region)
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
            mobileOnly ? util.IsPossibleNumberForTypeWithReason(number, PhoneNumberUtil::MOBILE)
                       : util.IsPossibleNumberWithReason(number);
        if (why == PhoneNumberUtil::INVALID_LENGTH)
            why = util.IsPossibleNumberWithReason(number);
        v.problem = lengthProblem(why);
        return v;
    }
    const bool international =
        source == PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN || source == PhoneNumber::FROM_NUMBER_WITH_IDD;
    if (mobileOnly) {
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

int countryCodeForRegion(const std::string &region)
{
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region);
}

} // namespace

// The module's only exported symbol.
extern "C" const NumberLibraries *SmsNumberLibraries()
{
    static const NumberLibraries calls{kNumberLibrariesLayout, &ReadSpreadsheetFile, &askPhoneNumberLibrary,
                                       &countryCodeForRegion};
    return &calls;
}
