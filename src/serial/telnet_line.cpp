// A telnet caller: binary both ways, we echo, go-ahead suppressed. Commands and
// subnegotiations are answered or dropped and never reach the door as keys.
#include <cstddef>
#include <cstdarg>

#include <libtelnet.h>
#include <sys/socket.h>

#include "serial/channel.h"

namespace gw::serial {

namespace {

constexpr unsigned char kIgnoredOption = 200;
// A subnegotiation is passed on up to this length and the rest of it dropped: the telnet
// library stops buffering at 16 KiB and would hand what follows on as the caller's keys.
constexpr size_t kMaxSubnegotiation = 4096;

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

class TelnetChannel : public Channel {
public:
    // fd is the descriptor own holds (read before own is moved from).
    TelnetChannel(int fd, UniqueFd own) : Channel(fd, fd, std::move(own)) {
        socket_ = true;
        telnet_ = telnet_init(kOptions, &TelnetChannel::event, 0, this);
        telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
        telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
        telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
        telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    }
    ~TelnetChannel() override {
        TelnetChannel::shutdown();
        if (telnet_) telnet_free(telnet_);
    }

    void shutdown() override {
        if (own_) ::shutdown(own_.get(), SHUT_RDWR);
        Channel::shutdown();
    }

    void decode(const char* data, size_t size, std::string& keys) override {
        keys_ = &keys;
        telnet_recv(telnet_, filter_.data(), filter(data, size));
        keys_ = nullptr;
    }

    void encode(std::string_view text, std::string& wire) override {
        if (!tx_binary_) {
            // Network virtual terminal: a bare CR is sent as CR NUL.
            std::string nvt;
            nvt.reserve(text.size() + 8);
            for (size_t i = 0; i < text.size(); ++i) {
                nvt += text[i];
                if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) nvt += '\0';
            }
            telnet_send(telnet_, nvt.data(), nvt.size());
        } else {
            telnet_send(telnet_, text.data(), text.size());
        }
        wire += pending_;
        pending_.clear();
    }

    std::string take_pending() override {
        std::string out;
        out.swap(pending_);
        return out;
    }

private:
    static void event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
        auto* self = static_cast<TelnetChannel*>(self_ptr);
        switch (ev->type) {
            case TELNET_EV_DATA:
                self->data(ev->data.buffer, ev->data.size);
                break;
            case TELNET_EV_SEND:
                self->pending_.append(ev->data.buffer, ev->data.size);
                break;
            case TELNET_EV_DO:
                if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->tx_binary_ = true;
                break;
            case TELNET_EV_DONT:
                if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->tx_binary_ = false;
                break;
            case TELNET_EV_WILL:
                if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->rx_binary_ = true;
                break;
            case TELNET_EV_WONT:
                if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->rx_binary_ = false;
                break;
            default:  // commands, subnegotiations, warnings: nothing for the door
                break;
        }
    }

    void data(const char* p, size_t n) {
        if (!keys_) return;
        for (size_t i = 0; i < n; ++i) {
            char c = p[i];
            // Enter arrives as CR NUL (or CR LF from a client not in binary mode).
            bool after_cr = last_cr_;
            last_cr_ = c == '\r';
            if (after_cr && (c == '\0' || (c == '\n' && !rx_binary_))) continue;
            keys_->push_back(c);
        }
    }

    // What libtelnet is given of the wire bytes: subnegotiations past the bound are left
    // out up to their IAC SE, and a compression subnegotiation (which libtelnet would act
    // on although we never offered it: the caller's keys would vanish into an inflater)
    // is renamed to an unassigned option and so ignored. Returns the length in filter_.
    size_t filter(const char* data, size_t size) {
        filter_.clear();
        for (size_t i = 0; i < size; ++i) {
            auto b = static_cast<unsigned char>(data[i]);
            switch (wire_) {
                case Wire::kData:
                    if (b == TELNET_IAC) wire_ = Wire::kIac;
                    break;
                case Wire::kIac:
                    wire_ = b == TELNET_SB ? Wire::kSbOption : Wire::kData;
                    break;
                case Wire::kSbOption:
                    if (b == TELNET_TELOPT_COMPRESS2) b = kIgnoredOption;
                    sb_length_ = 0;
                    wire_ = Wire::kSb;
                    break;
                case Wire::kSb:
                    if (b == TELNET_IAC) {
                        wire_ = Wire::kSbIac;
                        continue;  // held until we know what it starts
                    }
                    if (++sb_length_ > kMaxSubnegotiation) continue;
                    break;
                case Wire::kSbIac:
                    if (b == TELNET_SE) {
                        wire_ = Wire::kData;  // the end always goes on, closing it for libtelnet
                    } else {
                        wire_ = Wire::kSb;    // IAC IAC: a byte 255 of the subnegotiation
                        if (++sb_length_ > kMaxSubnegotiation) continue;
                    }
                    filter_.push_back(static_cast<char>(TELNET_IAC));
                    break;
            }
            filter_.push_back(static_cast<char>(b));
        }
        return filter_.size();
    }

    enum class Wire { kData, kIac, kSbOption, kSb, kSbIac };
    Wire wire_ = Wire::kData;
    size_t sb_length_ = 0;
    std::string filter_;

    telnet_t* telnet_ = nullptr;
    bool tx_binary_ = false;
    bool rx_binary_ = false;
    bool last_cr_ = false;
    std::string* keys_ = nullptr;
    std::string pending_;
};

}  // namespace

std::unique_ptr<Channel> make_telnet_channel(UniqueFd fd) {
    const int raw = fd.get();
    return std::make_unique<TelnetChannel>(raw, std::move(fd));
}

}  // namespace gw::serial
