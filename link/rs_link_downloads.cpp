#include "link/rs_link.h"

#include "common/link_error.h"

// The library's own procedures for the 240, 241 and 252 bootloaders. The loader never calls them;
// until they are written each one says so rather than pretend to have loaded anything.
namespace {
const char* const ProcedureMissingMessage = "Эта процедура загрузки в библиотеке не реализована.";
}

void TZr_RS::LoadProgramTyped(const std::string&, bool, double, uint16_t)
{
    throw LinkError(ProcedureMissingMessage);
}

void TZr_RS::LoadProgramKeepHead(const std::string&) { throw LinkError(ProcedureMissingMessage); }

void TZr_RS::LoadProgramChecked(const std::string&) { throw LinkError(ProcedureMissingMessage); }
