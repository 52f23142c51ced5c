/*
 * Computes the process-wide folder and file names once at start-up. The executable's location
 * fills the path namespace values, and the resolution helpers and the general path table then
 * build on them. The shared and per-user folders come from Qt's generic configuration locations,
 * with relative entries passed over. initDirectories must run before initCommonPaths or initPaths,
 * since those read programPath and resourcePath. initPaths calls initCommonPaths itself, and it
 * creates the per-user folder only when that folder's location is absolute.
 */
#include "system/startup_paths.h"

#include "common/str_case.h"
#include "common/str_encoding.h"
#include "system/file_system.h"
#include "system/folders.h"
#include "system/path_text.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace path {

std::wstring programFile;
std::wstring programPath;
std::wstring programDir;
std::wstring resourcePath;
std::wstring programDrive;

namespace {

// Each value is derived from the one before it, starting with the expanded executable name, so the
// order of these assignments matters.
void setProgramValues(const std::wstring& executable) {
    programFile = expandFileName(executable);
    programPath = extractFilePath(programFile);
    programDir = removeDelimiter(programPath);
    resourcePath = programPath;
    programDrive = path_w32::extractFileDrive(programPath);
}

// Either delimiter counts, so a Windows-form name such as \dir\file is treated as rooted just like
// /dir/file.
bool startsWithDelimiter(std::wstring_view name) {
    return !name.empty() && (name.front() == L'\\' || name.front() == L'/');
}

} // namespace

void initDirectories() {
    setProgramValues(str::u2w(fsys::executablePath()));
}

void initDirectories(char** argv) {
    // A null argument vector and a null argv[0] both lead to an empty executable name.
    const char* first = argv == nullptr ? nullptr : argv[0];
    // This system passes arguments in UTF-8; an invalid sequence falls back to the ANSI code page.
    setProgramValues(first == nullptr ? std::wstring{} : str::au2w(std::string_view(first)));
}

// For example, with programPath /opt/app/, "data.ini" gives /opt/app/data.ini. "/etc/x" gives
// programDrive + "/etc/x", which is /etc/x unchanged when programDrive is empty for a POSIX path.
std::wstring FileAtRoot(std::wstring_view name) {
    if (name.empty()) {
        return programDir;
    }
    if (startsWithDelimiter(name)) {
        return programDrive + std::wstring(name);
    }
    // A colon anywhere in the name marks it as drive-qualified or otherwise complete, so it is
    // returned untouched.
    if (name.find(L':') != std::wstring_view::npos) {
        return std::wstring(name);
    }
    return programPath + std::wstring(name);
}

std::wstring PathAtRoot(std::wstring_view name) {
    // The delimiter is added before resolving, so FileAtRoot chooses among its cases by the folder
    // name with its trailing delimiter.
    return FileAtRoot(addDelimiter(name));
}

std::wstring FileHere(std::wstring_view name) {
    // The name is first expanded against the current folder. Only when no file exists there is its
    // file-name part looked up in the program folder, and that result is returned whether it
    // exists or not.
    const std::wstring full = expandFileName(name);
    if (fileExists(full.c_str())) {
        return full;
    }
    return FileAtRoot(extractFileName(name));
}

std::wstring FileHere2(std::wstring_view name, std::wstring_view alt) {
    // The braced list builds all three candidates up front, even when the first one already
    // exists. They are then checked in this order.
    for (const std::wstring& candidate :
         {expandFileName(name), expandFileName(alt), FileAtRoot(extractFileName(name))}) {
        if (fileExists(candidate.c_str())) {
            return candidate;
        }
    }
    // The fallback is returned without an existence check.
    return FileAtRoot(extractFileName(alt));
}

} // namespace path

namespace {

// Folders for the running system use its own delimiter.
void addSystemDelimiter(std::wstring& folder) {
    // A trailing colon counts as a delimiter too, so a bare drive such as C: gets nothing
    // appended.
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\' &&
        folder.back() != L':') {
        folder += L'/';
    }
}

std::wstring writableLocation(QStandardPaths::StandardLocation type) {
    return QStandardPaths::writableLocation(type).toStdWString();
}

// The location followed by a delimiter, with every delimiter a backslash.
std::wstring canonicalFolder(QStandardPaths::StandardLocation type) {
    // The delimiter is added before canonizing, so the appended one becomes a backslash as well.
    std::wstring folder = path::addDelimiter(writableLocation(type));
    return path::canonizeDelimiters(folder);
}

// The user's own configuration folder. A relative XDG_CONFIG_HOME names none (the XDG rules say
// to ignore it), which the platform does not check: the default under the home folder applies.
std::wstring userConfigFolder() {
    const QString location =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An empty location is passed through as it is, so callers see no folder. Only a non-empty
    // relative one is replaced by ~/.config.
    if (location.isEmpty() || QDir::isAbsolutePath(location)) {
        return location.toStdWString();
    }
    return (QDir::homePath() + QStringLiteral("/.config")).toStdWString();
}

// The per-user folder's name in the user's configuration folder.
constexpr std::wstring_view userFolderName = L"Norvik Plandeck";

std::wstring driveLetterOf(const std::wstring& folder) {
    // Upper-casing first lets c: match as C:. A UNC root, or the empty drive of a POSIX path,
    // fails the test and gives an empty string.
    const std::wstring drive = str::latUpper(path_w32::extractFileDrive(folder));
    const bool letter =
        drive.size() == 2 && drive[0] >= L'A' && drive[0] <= L'Z' && drive[1] == L':';
    return letter ? drive : std::wstring{};
}

} // namespace

std::string sharedFolderPath() {
    const QStringList locations =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The first location is the user's own. A relative entry names no folder (the XDG rules
    // say to ignore it). Without a machine-wide one, use the XDG default rather than a folder
    // only this user would see.
    std::wstring folder = L"/etc/xdg";
    // The loop starts at 1 because index 0 is the user's own location, never the shared one.
    for (int i = 1; i < locations.size(); ++i) {
        if (QDir::isAbsolutePath(locations[i])) {
            folder = locations[i].toStdWString();
            break;
        }
    }
    // Every part is followed by the system delimiter, so the result always ends with '/'.
    addSystemDelimiter(folder);
    folder += L"Norvik Plandeck";
    addSystemDelimiter(folder);
    folder += L"Norvik Plandeck Server";
    addSystemDelimiter(folder);
    return str::w2u(folder);
}

std::string userFolderPath() {
    std::wstring folder = userConfigFolder();
    // A result that is not absolute means the user has no configuration folder, and the empty
    // string tells callers so.
    if (!QDir::isAbsolutePath(QString::fromStdWString(folder))) {
        return {};
    }
    addSystemDelimiter(folder);
    folder += userFolderName;
    addSystemDelimiter(folder);
    return str::w2u(folder);
}

std::string qbdRemoteProxyConfigPath;
std::string qbdRemoteProxyLogsPath;
std::string qbdRemoteProxyControllerLogsPath;

void initQbdRemoteProxyPaths() {
    // The shared folder is recomputed here rather than cached, and it is not created. All three
    // names share it.
    const std::string folder = sharedFolderPath();
    qbdRemoteProxyLogsPath = folder + "!VIR Urezuv Izori.log";
    qbdRemoteProxyConfigPath = folder + "VIR Urezuv Izori.ini";
    qbdRemoteProxyControllerLogsPath = folder + "!VIR Urezuv Izori Controller.log";
}

std::wstring desktopPath;
std::wstring myDocsRawPath;
std::wstring myDocsSubPath;
std::wstring tempPath;
std::wstring tempDrive;
std::wstring caName;
std::wstring serverCaName;
std::wstring webServerSSLCert;
std::wstring progLangPath;
std::wstring customCulturesLocation;
std::wstring appDataLocalPath;
std::wstring configName;
std::wstring tutorialsName;
std::wstring backupTutorialsName;
std::wstring langRqName;
std::wstring progExamplesPath;
std::wstring progCulturesPath;
std::wstring userTranslationsPath;
std::wstring spreadsheetTemplatesPath;
std::wstring importLogsPath;
std::wstring logsPath;
std::wstring mainPlandeckLogFile;

void initCommonPaths() {
    using path::addDelimiter;
    desktopPath = canonicalFolder(QStandardPaths::DesktopLocation);
    myDocsRawPath = canonicalFolder(QStandardPaths::DocumentsLocation);
    myDocsSubPath = addDelimiter(myDocsRawPath + L"Norvik Plandeck");
    tempPath = canonicalFolder(QStandardPaths::TempLocation);
    // For a POSIX temp folder, which has no drive letter, this stays empty.
    tempDrive = driveLetterOf(tempPath);
    // The certificate names depend on programPath, so initDirectories must already have run.
    caName = path::programPath + L"cacert.pem";
    serverCaName = path::programPath + L"scert.pem";
    webServerSSLCert = path::programPath + L"wscert.pem";
    progLangPath = addDelimiter(path::resourcePath + L"Languages");
}

void initPaths() {
    using path::addDelimiter;
    initCommonPaths();
    // This needs the myDocsSubPath that initCommonPaths just set, which is why that call comes
    // first.
    customCulturesLocation = addDelimiter(myDocsSubPath + L"Holidays");

    const std::wstring userConfig = userConfigFolder();
    // When userConfig is empty, this becomes a relative name with no folder in front of it.
    appDataLocalPath = addDelimiter(addDelimiter(userConfig) + std::wstring(userFolderName));
    path::canonizeDelimiters(appDataLocalPath);
    // Without a location the name is relative: do not scatter a folder into the current one.
    if (QDir::isAbsolutePath(QString::fromStdWString(userConfig))) {
        // The result of forceDirectories is not checked. The logs folder below it is not created
        // here.
        path::forceDirectories(appDataLocalPath);
    }
    configName = appDataLocalPath + L"config.xml";
    tutorialsName = appDataLocalPath + L"tutorials.xml";
    // The backup copy lives in the program folder beside the executable, not in the per-user
    // folder.
    backupTutorialsName = path::programPath + L"tutorials.xml";
    langRqName = appDataLocalPath + L"lang.rq";
    progExamplesPath = addDelimiter(path::resourcePath + L"Examples");
    progCulturesPath = addDelimiter(path::resourcePath + L"Holidays");
    userTranslationsPath = addDelimiter(myDocsSubPath + L"Translations");
    spreadsheetTemplatesPath = addDelimiter(path::resourcePath + L"Templates");
    importLogsPath = desktopPath;
    logsPath = addDelimiter(appDataLocalPath + L"logs");
    mainPlandeckLogFile = logsPath + L"main.log";
}
