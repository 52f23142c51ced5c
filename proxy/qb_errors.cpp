/*
 * Builds, during static initialisation, the table that QbImporter::setError searches to turn an
 * HRESULT from opening a QuickBooks connection or session into the text shown to the user. A code
 * not found here gets a generic text naming its hex value instead, so the table only needs the
 * codes worth explaining.
 */
#include "proxy/qb_errors.h"

namespace {

// Turns an unsigned literal into the HRESULT with the same 32 bits. Written directly as a key, a
// value such as 0x80040408 does not fit the signed HRESULT, and the narrowing inside the braced
// pair would not compile.
constexpr HRESULT code(unsigned long value) {
    return static_cast<HRESULT>(value);
}

} // namespace

// Keys must stay unique: when a code is repeated, the map keeps only the text of its first entry.
const std::unordered_map<HRESULT, std::wstring_view> qbErrorsDescription = {
    {code(0x80040408), L"Cannot start QuickBooks."},
    {code(0x8004040A), L"There is already a company data file open and it is different from the "
                       L"requested one."},
    {code(0x80040410), L"The company data file is currently open in a mode other than the one "
                       L"specified by your application."},
    {code(0x80040414), L"QuickBooks is currently locked in a modal state and cannot be accessed."},
    {code(0x8004041B), L"QuickBooks is unable to lock the necessary information to allow your "
                       L"application to access the specified company data file. Try again later."},
    {code(0x8004041D), L"Cannot log into QuickBooks file. Usually it happens when no permissions "
                       L"given for our software, or the file is not open in QuickBooks."},
    {code(0x80040422), L"Plandeck is trying to access QuickBooks in single-user mode, but there is "
                       L"another application already accessing the specified company data file."},
    {code(0x80040421), L"Unable to establish connection to QuickBooks file. Please make sure you "
                       L"have opened the QuickBooks file under the Admin user."},
    {code(0x80040430), L"QuickBooks does not allow automatic login. Please make sure you have "
                       L"opened the QuickBooks file as the QuickBooks administrator."},
    {code(0x80040418), L"Plandeck has no permissions to access the QuickBooks company data file. "
                       L"Only the QuickBooks administrator can grant such permissions. Please make "
                       L"sure you have opened the QuickBooks file under the QuickBooks "
                       L"administrator."},
    {code(0x8004041A), L"Plandeck does not have permission to access this QuickBooks company data "
                       L"file. The QuickBooks administrator can grant access permission through "
                       L"the Integrated Application preferences."},
    {code(0x80040420), L"You have just banned Plandeck's access to QuickBooks company file."},
};
