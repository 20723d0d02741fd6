/*
 * Makes and recognises symbolic links through the error_code forms of std::filesystem, so a
 * refusal by the system comes back as false and not as an exception.
 */
#include "tests/support/file_links.h"

#include <system_error>

bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code failure;
    std::filesystem::create_directory_symlink(target, link, failure);
    return !failure;
}

bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code failure;
    std::filesystem::create_symlink(target, link, failure);
    return !failure;
}

bool isLink(const std::filesystem::path& name) {
    std::error_code failure;
    // symlink_status looks at the name itself, so a link whose target is gone still counts, and a
    // missing name gives false.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(name, failure));
}
