/*
 * Builds the message for a settings folder that cannot be created: the folder, then the error's
 * text, and for an error of missing rights the two ways out.
 */
#include "system/settings_folder_failure.h"

#include "system/fd_io.h"

#include <cerrno>

namespace {

// EACCES, EPERM and EROFS count as missing rights; any other error (ENOSPC, say) gets the error's
// text alone.
bool rightsMissing(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

std::string settingsFolderFailure(const FolderFailure& failure,
                                  const std::filesystem::path& settingsFolder) {
    std::string text = "The settings folder \"" + failure.folder.native() +
                       "\" cannot be created: " + sys::errorText(failure.error);
    if (rightsMissing(failure.error)) {
        text += "; either set XDG_CONFIG_DIRS to a folder of your own, for the controller and the "
                "proxy alike, or have an administrator create \"" +
                settingsFolder.native() +
                "\" writable by all its users and not sticky (mode 0777, not 1777)";
    }
    return text;
}
