/*
 * Serves fixed HTTP answers from a background thread over a loopback socket with a kernel-chosen
 * port. The constructor binds, reads back the port and starts serve(). serve() handles one
 * connection at a time: it reads up to the end of the headers, takes the path from the request
 * line, writes the stored answer and closes the connection. The destructor shuts the listening
 * socket down, so that accept fails, the loop returns and join completes. requests() counts
 * accepted connections.
 */
#pragma once
// A one-thread HTTP/1.0 server on 127.0.0.1 with fixed answers per path, for downloads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace tarsel::voice::test {

class HttpFixture {
public:
    // path -> the whole raw answer (status line, headers, body); unknown paths get a 404.
    explicit HttpFixture(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves sin_port at 0, so bind picks a free port, which getsockname
        // then reveals.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the socket down before closing it makes the accept blocked in serve() return an
    // error, so join does not hang.
    ~HttpFixture() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

private:
    void serve() {
        for (;;) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            // A connection is counted even when its request is incomplete or names an unknown
            // path.
            ++requests_;
            std::string request;
            char buf[1024];
            // Reads until the blank line that ends the headers. EOF or a read error stops the loop
            // with whatever has arrived.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, n);
            }
            // The path is the text between the first and second spaces, so "GET /ok.bin HTTP/1.1"
            // gives "/ok.bin".
            const auto start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            const auto it = answers_.find(path);
            const std::string answer = it != answers_.end()
                                           ? it->second
                                           : "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            // write may send less than asked, so the loop continues from the byte count already
            // sent.
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::write(client, answer.data() + sent, answer.size() - sent);
                if (n <= 0) break;
                sent += n;
            }
            ::close(client);
        }
    }

    std::map<std::string, std::string> answers_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// The Content-Length header is the body's byte count, so a body of "nope!" gives "Content-Length:
// 5".
inline std::string ok_answer(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace tarsel::voice::test
