#include "link/downloads/variant_downloads.h"
#include "link/rs_link.h"

// The link's interface returns nothing: the user learns the outcome from the messages. Front ends
// that need it call the functions of link/downloads/variant_downloads.h.

void TZr_RS::LoadProgramTyped(const std::string& fileName, bool checkType, double clockHz,
                              uint16_t expectedType)
{
    DownloadTyped(*this, fileName, checkType, clockHz, expectedType);
}

void TZr_RS::LoadProgramKeepHead(const std::string& fileName) { DownloadKeepHead(*this, fileName); }

void TZr_RS::LoadProgramChecked(const std::string& fileName) { DownloadChecked(*this, fileName); }
