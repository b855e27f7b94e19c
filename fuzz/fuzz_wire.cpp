// The network edition's bytes: the wire form of a data file round-trips through the received-file
// rule, and hgserver's request recogniser is consistent on any bytes — a complete request stays the
// same request whatever follows it, and nothing completes a request that no request begins so.
#include <cstdint>
#include <string>

#include "accountstore/WireText.h"
#include "dataserver/Protocol.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hg;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string wire = wire::wireFromDataFile(bytes);
    const std::string dataFile = wire::dataFileFromWire(wire);
    HG_FUZZ_CHECK(wire::wireFromDataFile(dataFile) == wire);
    HG_FUZZ_CHECK(wire::dataFileFromWire(wire::wireFromDataFile(dataFile)) == dataFile);

    using dataserver::Request;
    const Request request = dataserver::parseRequest(bytes);
    const Request longer = dataserver::parseRequest(std::string(bytes) + "\xC6x");
    switch (request.state) {
        case Request::State::Complete: {
            HG_FUZZ_CHECK(request.file != nullptr && request.verb.has_value());
            HG_FUZZ_CHECK(request.length <= size);
            const Request exact = dataserver::parseRequest(bytes.substr(0, request.length));
            HG_FUZZ_CHECK(exact.state == Request::State::Complete && exact.file == request.file &&
                          exact.verb == request.verb && exact.length == request.length);
            HG_FUZZ_CHECK(longer.state == Request::State::Complete && longer.file == request.file &&
                          longer.length == request.length);
            break;
        }
        case Request::State::Invalid:
            HG_FUZZ_CHECK(longer.state == Request::State::Invalid);
            break;
        case Request::State::Incomplete:
            HG_FUZZ_CHECK(request.file == nullptr);
            break;
    }
    return 0;
}
