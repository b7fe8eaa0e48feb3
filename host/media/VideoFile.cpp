#include "host/media/VideoFile.h"

#include "host/core/Error.h"
#include "host/core/Sibling.h"
#include "host/media/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace host {

VideoFile::VideoFile(const std::string& path, const std::string& option)
    : name_(path), final_(fs::absolute(path).lexically_normal())
{
    container_ = containerOf(path, option);
    std::error_code ec;
    if (fs::is_directory(final_, ec))
        throw Error(option + " " + quote(path) + " is a directory");
    if (!fs::is_directory(final_.parent_path(), ec))
        throw Error(option + " " + quote(path) + ": no folder " + quote(final_.parent_path().string()));
    // ffmpeg picks the format by name: the temporary keeps the extension.
    temporary_ = uniqueSibling(final_, "writing");
    temporary_ += extensionOf(container_);
    // The folder takes a file now, before anything is made (a read-only folder or disk, no
    // permission): not only after a whole render.
    errno = 0;
    std::FILE* probe = createNewFile(temporary_);
    if (!probe)
        throw Error(option + " " + quote(path) + ": cannot write in " + quote(final_.parent_path().string()) + ": " +
                    std::strerror(errno ? errno : EIO));
    std::fclose(probe);
    fs::remove(temporary_, ec);
}

VideoFile::~VideoFile()
{
    std::error_code ec;
    if (!committed_)
        fs::remove(temporary_, ec);
}

void VideoFile::commit()
{
    std::error_code ec;
    fs::rename(temporary_, final_, ec);
    if (ec)
        throw Error("cannot put the video in place at " + quote(final_.string()) + ": " + ec.message());
    committed_ = true;
}

}  // namespace host
