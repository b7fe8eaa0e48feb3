/*
 * Guards the output directory and swaps a finished render into it. The constructor only checks the
 * path; begin() makes the directories, the caller fills temporary(), and commit() renames that
 * into place. Until commit() has succeeded, the destructor takes back what begin() made.
 * Everything rests on the temporary directory being a sibling of the target, so that putting it in
 * place is a rename and not a copy.
 */
#include "host/media/Output.h"

#include "host/core/Error.h"
#include "host/media/OutputLeftovers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace host {

namespace {

// frames.csv as this host writes it: its first line is our header.
bool holdsFramesCsv(const fs::path& dir)
{
    std::ifstream csv(dir / "frames.csv");
    std::string first;
    if (!std::getline(csv, first))
        return false;
    // getline leaves the carriage return of a CRLF line ending, which would make an otherwise
    // equal header differ.
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    return first == kFramesCsvHeader;
}

}  // namespace

const char* const kFramesCsvHeader = "frame,file,seconds";

bool isRenderFile(const std::string& name)
{
    if (name == "contact-sheet.png" || name == "animation.mp4" || name == "animation.gif" || name == "frames.csv")
        return true;
    const std::string prefix = "frame_", suffix = ".png";
    // The size test comes first: it demands at least one character between prefix and suffix and
    // keeps the compare offsets within the name. "frame_.png" is refused, "frame_7.png" accepted.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

std::string frameFileName(int index, int digits)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "frame_%0*d.png", digits, index);
    return buffer;
}

OutputDir::OutputDir(fs::path out) : out_(fs::absolute(out).lexically_normal())
{
    // A trailing slash leaves an empty last component ("shots/out/"); dropping it lets
    // parent_path() and the sibling names work from "out".
    if (!out_.has_filename())
        out_ = out_.parent_path();
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link to a directory counts as no
    // directory and is refused below.
    const fs::file_status status = fs::symlink_status(out_, ec);
    if (!fs::exists(status))
        return;
    if (!fs::is_directory(status))
        throw Error("--out " + quote(out.string()) + " exists and is not a directory");
    // Only a root is its own parent, and a root has no sibling to be swapped with.
    if (out_.parent_path() == out_)
        throw Error("--out " + quote(out.string()) + " cannot be replaced");
    std::string someFile;
    for (const fs::directory_entry& entry : fs::directory_iterator(out_, ec)) {
        someFile = entry.path().filename().string();
        if (!entry.is_regular_file() || !isRenderFile(someFile))
            throw Error("--out " + quote(out.string()) + " holds files of its own (" + someFile +
                        "); give an empty or new directory");
    }
    // Set when the directory could not be opened; the loop then ran no rounds, and without this
    // test the directory would pass for empty.
    if (ec)
        throw Error("--out " + quote(out.string()) + ": " + ec.message());
    // Names alone prove nothing (a user's own frame_0000.png): an earlier render has our frames.csv.
    if (!someFile.empty() && !holdsFramesCsv(out_))
        throw Error("--out " + quote(out.string()) + " holds files of its own (" + someFile +
                    ", and no frames.csv of an earlier render); give an empty or new directory");
}

OutputDir::~OutputDir()
{
    if (!committed_)
        cleanUp();
}

void OutputDir::begin()
{
    std::error_code ec;
    // Collects missing parents, outermost first, because create_directory makes one level at a
    // time. With only /r present and /r/a/b/out wanted, the list is /r/a, /r/a/b.
    for (fs::path parent = out_.parent_path(); !parent.empty() && !fs::exists(parent, ec);
         parent = parent.parent_path()) {
        madeParents_.insert(madeParents_.begin(), parent);
        if (parent == parent.parent_path())
            break;
    }
    for (const fs::path& parent : madeParents_)
        if (!fs::create_directory(parent, ec) && ec)
            throw Error("cannot make directory " + quote(parent.string()) + ": " + ec.message());
    // Turned innermost first for cleanUp(): fs::remove refuses a directory that still holds
    // another.
    std::reverse(madeParents_.begin(), madeParents_.end());
    removeLeftovers(out_);
    temporary_ = uniqueSibling(out_, workingDirectoryKind());
    if (!fs::create_directory(temporary_, ec))
        throw Error("cannot write next to --out " + quote(out_.string()) + ": " +
                    (ec ? ec.message() : std::string("directory exists")));
}

// The old directory is moved aside before the new one takes its name, and moved back if that
// second rename fails. It is deleted only after committed_ is set, so trouble in deleting it
// neither fails the render nor makes the destructor undo it.
void OutputDir::commit()
{
    std::error_code ec;
    fs::path old;
    if (fs::exists(out_, ec)) {
        old = uniqueSibling(out_, "replaced");
        fs::rename(out_, old, ec);
        if (ec)
            throw Error("cannot replace --out " + quote(out_.string()) + ": " + ec.message());
    }
    fs::rename(temporary_, out_, ec);
    if (ec) {
        std::error_code ignored;
        if (!old.empty())
            fs::rename(old, out_, ignored);
        throw Error("cannot move the render to --out " + quote(out_.string()) + ": " + ec.message());
    }
    committed_ = true;
    if (!old.empty())
        fs::remove_all(old, ec);
}

void OutputDir::cleanUp()
{
    std::error_code ec;
    if (!temporary_.empty())
        fs::remove_all(temporary_, ec);
    for (const fs::path& parent : madeParents_)
        fs::remove(parent, ec);  // only while empty
}

}  // namespace host
