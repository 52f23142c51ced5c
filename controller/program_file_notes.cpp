/*
 * Words the tray's message and note for a kept proxy from a ProgramFileState. The log and balloon
 * text takes the state's own reason, and the note adds a remedy picked first by which file is at
 * fault, then by the kind of fault.
 */
#include "controller/program_file_notes.h"

namespace {

QString wayOut(const ProgramFileState& state) {
    // When the interpreter or the loader is at fault, the remedy names that file whatever the
    // fault is. Only the program's own faults go on to the second switch.
    switch (state.whose) {
    case FaultyFile::interpreter:
        return QStringLiteral("install the interpreter");
    case FaultyFile::loader:
        return QStringLiteral("install the program loader");
    case FaultyFile::program:
        break;
    }
    // Several faults share one remedy: a missing file, something that is not a file, and no
    // interpreter all ask for the new build to be copied in.
    switch (state.fault) {
    case ProgramFault::missing:
    case ProgramFault::notAFile:
    case ProgramFault::noInterpreter:
        return QStringLiteral("copy the new build in");
    case ProgramFault::noExecution:
        return QStringLiteral("allow execution on its file system");
    case ProgramFault::notExecutable:
        return QStringLiteral("make it executable (chmod +x)");
    case ProgramFault::windowsLineEnd:
        return QStringLiteral("save the script with Unix line ends");
    case ProgramFault::beingCopied:
        return QStringLiteral("wait until the copy ends");
    case ProgramFault::leftIncomplete:
        // A copy over the file keeps its mode, and an install stopped half-way leaves it without
        // its execute permission: only a new file starts.
        return QStringLiteral("remove it and copy the new build in again");
    // With no fault there is no remedy, so the note ends up with an empty way out.
    case ProgramFault::none:
        break;
    }
    return {};
}

} // namespace

// The file name fills %1 and the state's reason fills %2, in that order.
QString keptProxyMessage(const QString& programFile, const ProgramFileState& state) {
    return QStringLiteral("The proxy's program file %1 cannot be started: %2. The running proxy "
                          "is kept until it can, then it is replaced.")
        .arg(programFile, QString::fromStdString(state.why));
}

// The reason string becomes the end of the note's text, after "the running proxy is kept while ".
TrayNote keptProxyNote(const ProgramFileState& state) {
    return {.before = QStringLiteral("the running proxy is kept while ") +
                      QString::fromStdString(state.why),
            .wayOut = wayOut(state)};
}
