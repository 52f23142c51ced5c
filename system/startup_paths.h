#pragma once
// Process-wide folders and file names computed once at start-up, on the main thread, before
// other threads start; afterwards they are only read.
//
// Order: path::initDirectories, then (controller only) initPaths, then initQbdRemoteProxyPaths.

#include <string>
#include <string_view>

namespace path {

// The running executable (from /proc/self/exe) and its folder. The folder values use the
// system's own delimiter: programPath ends with '/'.
extern std::wstring programFile;
extern std::wstring programPath;  // folder with its trailing delimiter
extern std::wstring programDir;   // folder without it
extern std::wstring resourcePath; // resources live beside the executable
extern std::wstring programDrive; // drive or UNC root; empty for a POSIX path

// Sets the five values above from the running executable.
void initDirectories();
// The same from argv[0] (read as UTF-8, else in the ANSI code page); a null argument vector or
// first argument gives empty values.
void initDirectories(char** argv);

// Resolution against the program folder; initDirectories must have run.
// Empty name: programDir; a name that starts with a delimiter: on the program's drive; a name
// with a colon: unchanged; anything else: in the program folder.
std::wstring FileAtRoot(std::wstring_view name);
std::wstring PathAtRoot(std::wstring_view name);
// The name when it is an existing file, else its file-name part in the program folder.
std::wstring FileHere(std::wstring_view name);
// The first existing file among name, alt, and name's file-name part in the program folder;
// else alt's file-name part in the program folder.
std::wstring FileHere2(std::wstring_view name, std::wstring_view alt);

} // namespace path

// The machine-wide shared folder S: the first absolute one after the first of the platform's
// generic configuration locations (/etc/xdg unless XDG_CONFIG_DIRS says otherwise) + "Norvik
// Plandeck/Norvik Plandeck Server/". UTF-8, '/' delimiters, ends with '/'. Computed on every call;
// creates nothing.
std::string sharedFolderPath();

// The per-user folder U: the user's own configuration folder (XDG_CONFIG_HOME, else ~/.config)
// + "Norvik Plandeck/". UTF-8, '/' delimiters, ends with '/'; empty when the user has no such
// folder. Computed on every call; creates nothing.
std::string userFolderPath();

// The shared INI file and the two log files in S (UTF-8); set by initQbdRemoteProxyPaths.
extern std::string qbdRemoteProxyConfigPath;         // S + "VIR Urezuv Izori.ini"
extern std::string qbdRemoteProxyLogsPath;           // S + "!VIR Urezuv Izori.log"
extern std::string qbdRemoteProxyControllerLogsPath; // S + "!VIR Urezuv Izori Controller.log"

// Sets the three shared file names; creates no folder.
void initQbdRemoteProxyPaths();

// General path table (Windows-form text with '\' delimiters; the file system accepts it).
extern std::wstring desktopPath;
extern std::wstring myDocsRawPath;
extern std::wstring myDocsSubPath;
extern std::wstring tempPath;
extern std::wstring tempDrive;
extern std::wstring caName;
extern std::wstring serverCaName;
extern std::wstring webServerSSLCert;
extern std::wstring progLangPath;
extern std::wstring customCulturesLocation;
extern std::wstring appDataLocalPath;
extern std::wstring configName;
extern std::wstring tutorialsName;
extern std::wstring backupTutorialsName;
extern std::wstring langRqName;
extern std::wstring progExamplesPath;
extern std::wstring progCulturesPath;
extern std::wstring userTranslationsPath;
extern std::wstring spreadsheetTemplatesPath;
extern std::wstring importLogsPath;
extern std::wstring logsPath;
extern std::wstring mainPlandeckLogFile;

// The entries from desktopPath to progLangPath.
void initCommonPaths();
// The whole general table; creates the per-user folder appDataLocalPath (result not checked).
void initPaths();
