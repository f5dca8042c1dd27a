// vx-bench-replay PORT FILE: sends every request recorded by
// `vx-hubsim --record FILE` again, as it was, to its agent at PORT, and
// waits for each answer before the next: the least any manager could spend
// on the same exchanges. The other half of the whole-process poll figure
// (poll_vs_replay.sh). Exit 1 when an answer does not come within a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Request {
    sockaddr_in to{};
    std::vector<unsigned char> octets;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vx-bench-replay PORT FILE\n");
        return 2;
    }
    const auto port = static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 10));
    // Parsed by hand: the replay's own start-up should cost next to nothing.
    std::ifstream in(argv[2]);
    std::vector<Request> requests;
    std::string line;
    auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        Request r;
        r.to.sin_family = AF_INET;
        r.to.sin_port = htons(port);
        if (inet_pton(AF_INET, line.substr(0, blank).c_str(), &r.to.sin_addr) != 1) {
            std::fprintf(stderr, "vx-bench-replay: bad line %s\n", line.c_str());
            return 2;
        }
        for (size_t i = blank + 1; i + 1 < line.size(); i += 3)
            r.octets.push_back(static_cast<unsigned char>(hex(line[i]) << 4 | hex(line[i + 1])));
        requests.push_back(std::move(r));
    }
    if (requests.empty()) {
        std::fprintf(stderr, "vx-bench-replay: no request in %s\n", argv[2]);
        return 2;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    unsigned char answer[65536];
    for (const Request& r : requests) {
        if (::sendto(fd, r.octets.data(), r.octets.size(), 0, reinterpret_cast<const sockaddr*>(&r.to), sizeof r.to) < 0) {
            std::perror("sendto");
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1 || ::recv(fd, answer, sizeof answer, 0) <= 0) {
            std::fprintf(stderr, "vx-bench-replay: no answer\n");
            return 1;
        }
    }
    ::close(fd);
    return 0;
}
