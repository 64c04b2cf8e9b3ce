#pragma once
// The names of one folder, listed once, handed to GDAL as the sibling files of each raster in
// it: GDAL then looks for a raster's side-car files (.aux.xml, .aux, .ovr, .msk, world files)
// in the list instead of asking the file system for each one, which in a folder of many
// thousand files costs more than reading the raster's own header.

#include <cpl_string.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class FolderNames {
  public:
    // An empty list when the folder cannot be read.
    explicit FolderNames(const std::filesystem::path& folder);

    // Whether the folder held a regular file of that name when it was listed.
    bool HasFile(const std::string& fileName) const;

    // The folder's names that begin with the file's name up to its last dot, compared without
    // regard to ASCII case (the side-car names GDAL derives all begin so), the file's own name
    // first.
    CPLStringList SiblingsOf(const std::string& fileName) const;

  private:
    struct Name {
        std::string folded;  // ASCII lower case, the sort key
        std::string listed;
        bool regularFile = false;
    };
    std::vector<Name> m_names;
};
