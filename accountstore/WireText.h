// WireText: a data file in the form the data server's protocol carries it — each line followed by
// one CR, no LF — and back. Used by the clients' received-file writer and by hgserver.
#pragma once

#include <string>
#include <string_view>

namespace hg::wire {

// The data-file bytes (every line ended by CR LF) for a text taken from the wire: a line ends at
// each CR; every other byte, LF included, is data; what follows the last CR is no line and is
// dropped.
std::string dataFileFromWire(std::string_view wire);

// The wire form of a data file: each line (ended by CR LF or a lone CR, a last line without an end
// included) followed by one CR.
std::string wireFromDataFile(std::string_view dataFile);

}  // namespace hg::wire
