// hgkeeper's request parser on any bytes: a message it takes whole is encoded back to exactly the
// bytes it took and stays the same whatever follows it; a bad prefix stays bad however it goes on;
// a request it accepts round-trips through its message; the length a reader makes room for is the
// length the whole message takes, and more than a prefix still to be completed holds.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "keeper/Message.h"
#include "keeper/Request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hg::keeper;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Parsed parsed = parseMessage(bytes);
    const Parsed longer = parseMessage(std::string(bytes) + "7:5:LOGIN,,");
    switch (parsed.state) {
        case Parsed::State::Complete: {
            HG_FUZZ_CHECK(parsed.length <= size);
            HG_FUZZ_CHECK(encode(parsed.message) == bytes.substr(0, parsed.length));
            HG_FUZZ_CHECK(messageLength(bytes) == parsed.length);
            HG_FUZZ_CHECK(longer.state == Parsed::State::Complete &&
                          longer.message == parsed.message && longer.length == parsed.length);
            const auto request = requestOf(parsed.message);
            if (request)
                HG_FUZZ_CHECK(messageOf(*request) == parsed.message);
            break;
        }
        case Parsed::State::Bad:
            HG_FUZZ_CHECK(!parsed.problem.empty());
            HG_FUZZ_CHECK(longer.state == Parsed::State::Bad);
            break;
        case Parsed::State::Partial: {
            const auto length = messageLength(bytes);
            HG_FUZZ_CHECK(!length || *length > size);
            break;
        }
    }
    return 0;
}
