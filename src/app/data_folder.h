#pragma once
// Where the presentation reads its data files from (the demo and the
// recorder alike): data/ in the working directory when it holds music.ogg
// (a copy of the project, or a folder of the user's own), else the folder
// the files were installed to. Each file is then read from the one folder
// chosen, never some from one and some from the other.

#include <string>
#include <string_view>
#include <vector>

class DataFolder {
public:
    // `installed` is the installed folder, or empty where there is none.
    static DataFolder find(const std::string& installed);

    // The path to open for the data file `name` ("music.ogg").
    std::string file(std::string_view name) const;

    // The line that follows the loading message of `name`, which must be
    // `what` ("Ogg Vorbis music"): where it was looked for when it is not
    // there, which file failed when it is, and what to do.
    std::string explain(std::string_view name, std::string_view what) const;

    const std::string& path() const { return folder; }

private:
    std::string folder;
    // Every folder looked in, absolute, in order.
    std::vector<std::string> lookedIn;
};
