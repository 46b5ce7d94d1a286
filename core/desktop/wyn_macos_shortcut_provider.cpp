/*
 * Builds the local entries of the places list and turns the mount table into volumes with readable
 * captions. read_volumes joins each mount to its label through the resolved device path, which is
 * the key read_labels stores under. add_shortcuts then appends home, root, hosts and storage
 * mounts in that fixed order. Volumes come through the injected volumes_ function on each call, so
 * mounts are read afresh while the provider caches none of them.
 */
#include "core/desktop/wyn_macos_shortcut_provider.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/services/wyn_shortcut_man.h"
#include "wyn_path_api.h"

namespace wyn::macos {

namespace {

std::string translated(const char* key)
{
    return get_services()->localize.load_string(key);
}

// udev writes unsafe bytes of a label as "\xHH".
std::string unescape_label(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Four characters must remain, so an escape cut off at the end is copied as it stands. In
        // "My\x20Disk" the match at index 2 yields a space; i += 3 plus the loop's own step lands
        // on "D" at index 6.
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Device path to label, from udev's links.
std::map<std::string, std::string> read_labels()
{
    std::map<std::string, std::string> labels;
    std::error_code error;
    // With the error code, a missing directory gives an empty loop instead of an exception, and
    // volumes simply go unlabelled.
    for (const auto& link : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        std::error_code ignored;
        const auto device = std::filesystem::canonical(link.path(), ignored);
        if (!ignored) labels[device.string()] = unescape_label(link.path().filename().string());
    }
    return labels;
}

std::string volume_caption(const wyn_volume& volume)
{
    std::string caption = volume.label;
    if (caption.empty())
        path_api::split_path(volume.mount.mount_point, nullptr, nullptr, nullptr, &caption);
    // Label "Data" on ext4 gives "Data, ext4"; a caption that already equals the type is not
    // doubled, and an empty one becomes the type alone.
    if (volume.mount.fs_type != caption) {
        if (!caption.empty()) caption += ", ";
        caption += volume.mount.fs_type;
    }
    return caption;
}

}  // namespace

std::vector<wyn_volume> read_volumes()
{
    const auto labels = read_labels();
    std::vector<wyn_volume> volumes;
    for (auto& mount : posix::read_mounts()) {
        wyn_volume volume{std::move(mount), {}};
        std::error_code error;
        // Resolving links here as read_labels does lets a source that is itself a symlink match. A
        // source that does not resolve to an existing path keeps an empty label.
        const auto device = std::filesystem::canonical(volume.mount.source, error);
        if (!error)
            if (const auto it = labels.find(device.string()); it != labels.end())
                volume.label = it->second;
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

wyn_macos_shortcut_provider::wyn_macos_shortcut_provider(std::unique_ptr<wyn_host_browser> browser,
                                                         volume_reader volumes)
    : browser_(std::move(browser)), volumes_(std::move(volumes))
{
}

std::string wyn_macos_shortcut_provider::get_name() const
{
    return translated("IDS_LOCAL_DEVICE_PROVIDER_NAME");
}

void wyn_macos_shortcut_provider::add_shortcuts(wyn_shortcut_list& out)
{
    if (const char* home = std::getenv("HOME"); home && *home)
        out.push_back(std::make_shared<wyn_shortcut>(home, translated("IDS_LOCATION_HOME"), *this));
    out.push_back(std::make_shared<wyn_shortcut>("/", translated("IDS_LOCATION_ROOT"), *this));
    if (browser_)
        for (const auto& host : browser_->get_hosts())
            out.push_back(std::make_shared<wyn_shortcut>(host, host, *this));
    // Every file system the user keeps files on; the eject mark only where it can go.
    for (const auto& volume : volumes_()) {
        // Mounts that are not storage are dropped; a storage mount the user may not unmount is
        // still listed, with flags 0.
        if (!posix::is_storage_mount(volume.mount)) continue;
        const unsigned flags = posix::is_user_unmountable(volume.mount) ? shortcut_connected : 0u;
        out.push_back(std::make_shared<wyn_shortcut>(volume.mount.mount_point,
                                                     volume_caption(volume), flags, *this));
    }
}

}  // namespace wyn::macos
