// The clrmamepro text format through a small tokenizer of our own:
//
//   clrmamepro ( name "Nintendo - Game Boy" )
//   game ( name "Tetris (World)" rom ( name "Tetris (World).gb" size 32768 crc 46df91ad ) )
//
// Tokens are "(", ")", words (a run of anything but blanks and parentheses) and
// texts in double quotes, which may run over line ends and hold \" for a quote.
// Inside a block keys and values alternate, the keys in any case; a value is a
// token or a block of its own. A file saved as UTF-16 (with its byte order mark) is
// read as its UTF-8.
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "core/utf8.h"
#include "dat/dat_reader.h"

namespace zider {

namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// UTF-16 text with its byte order mark as UTF-8 (without a mark), through the C
// library's converter; a unit that forms no character is a syntax error.
std::optional<Error> FromUtf16(std::string_view bytes, std::string& out) {
    const iconv_t converter = iconv_open("UTF-8", "UTF-16");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return Error{Failure::Format, {}, SystemReason(errno)};
    }
    // Three bytes of UTF-8 at most for each two of UTF-16.
    out.assign(bytes.size() / 2 * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t done = iconv(converter, &in, &inLeft, &to, &toLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) {
        return Error{
            Failure::Syntax,
            {},
            "offset " + std::to_string(bytes.size() - inLeft) + ": bytes that form no UTF-16 text"};
    }
    out.resize(out.size() - toLeft);
    return std::nullopt;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

struct Token {
    enum class Kind { Open, Close, Word, End };
    Kind kind = Kind::End;
    std::string_view text;  // a word, or a quoted text without its quotes
    std::size_t line = 0;
    std::size_t column = 0;
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view bytes) : bytes_(bytes) {}

    // End at the end of the bytes, and for good after an error.
    Token Next() {
        if (error_) {
            return {};
        }
        SkipBlanks();
        Token t;
        t.line = line_;
        t.column = pos_ - lineStart_ + 1;
        if (pos_ >= bytes_.size()) {
            return t;
        }
        const char c = bytes_[pos_];
        if (c == '(' || c == ')') {
            t.kind = c == '(' ? Token::Kind::Open : Token::Kind::Close;
            t.text = bytes_.substr(pos_++, 1);
            return t;
        }
        t.kind = Token::Kind::Word;
        if (c == '"') {
            ReadQuoted(t);
            return error_ ? Token{} : t;
        }
        const std::size_t start = pos_;
        while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && bytes_[pos_] != '(' &&
               bytes_[pos_] != ')') {
            ++pos_;
        }
        t.text = bytes_.substr(start, pos_ - start);
        return t;
    }

    void Fail(const Token& at, const std::string& what) {
        if (!error_) {
            error_ = "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                     ": " + what;
        }
    }
    const std::optional<std::string>& Failure() const { return error_; }

    // The texts unescaped so far may go: no token read before is used again.
    void ReleaseTexts() { unescaped_.clear(); }

  private:
    // The text from the quote at pos_ to its closing quote. Line ends inside count
    // as lines; a text holding \" is held unescaped, apart from the bytes. A quote
    // after a backslash is always escaped: the backslash is no escape of its own.
    void ReadQuoted(Token& t) {
        const std::size_t start = pos_ + 1;
        std::size_t end = bytes_.find('"', start);
        bool escaped = false;
        while (end != std::string_view::npos && end > start && bytes_[end - 1] == '\\') {
            escaped = true;
            end = bytes_.find('"', end + 1);
        }
        if (end == std::string_view::npos) {
            Fail(t, "a text in double quotes is not closed");
            return;
        }
        t.text = bytes_.substr(start, end - start);
        pos_ = end + 1;
        if (t.text.find('\n') != std::string_view::npos ||
            t.text.find('\r') != std::string_view::npos) {
            for (std::size_t at = start; at < end; ++at) {
                CountLineEnd(at);
            }
        }
        if (escaped) {
            std::string text;
            for (std::size_t i = 0; i < t.text.size(); ++i) {
                if (t.text[i] == '\\' && i + 1 < t.text.size() && t.text[i + 1] == '"') {
                    ++i;
                }
                text += t.text[i];
            }
            t.text = unescaped_.emplace_back(std::move(text));
        }
    }

    // A lone CR ends a line as well as LF and CR LF do.
    void CountLineEnd(std::size_t at) {
        const char c = bytes_[at];
        if (c == '\n' || (c == '\r' && (at + 1 >= bytes_.size() || bytes_[at + 1] != '\n'))) {
            ++line_;
            lineStart_ = at + 1;
        }
    }

    void SkipBlanks() {
        while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) {
            CountLineEnd(pos_++);
        }
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
    std::optional<std::string> error_;
    // Stable while it grows, so the views of tokens into it stay valid.
    std::deque<std::string> unescaped_;
};

bool IsKey(std::string_view key, std::string_view name) {
    return ascii::EqualsIgnoringCase(key, name);
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : tokens_(bytes) {}

    DatRead Read() {
        DatFile dat(DatFormat::ClrMamePro);
        bool first = true;
        for (;;) {
            const Token name = tokens_.Next();
            // Bytes that do not begin with "word (" are no clrmamepro file at all.
            if (first && (name.kind != Token::Kind::Word || tokens_.Failure())) {
                return Error{Failure::Format, {}, {}};
            }
            if (name.kind == Token::Kind::End) {
                break;
            }
            if (name.kind != Token::Kind::Word) {
                tokens_.Fail(name,
                             "a block name was expected before \"" + std::string(name.text) + "\"");
                break;
            }
            const Token open = tokens_.Next();
            if (first && open.kind != Token::Kind::Open) {
                return Error{Failure::Format, {}, {}};
            }
            if (open.kind != Token::Kind::Open) {
                tokens_.Fail(open, "\"(\" was expected after \"" + std::string(name.text) + "\"");
                break;
            }
            first = false;
            tokens_.ReleaseTexts();
            if (IsGameBlock(name.text)) {
                ReadGame(dat, open);
            } else if (ascii::EqualsIgnoringCase(name.text, "clrmamepro")) {
                ReadHeader(dat, open);
            } else {
                SkipBlock(open);
            }
        }
        if (tokens_.Failure()) {
            return Error{Failure::Syntax, {}, *tokens_.Failure()};
        }
        dat.Finish();
        return dat;
    }

  private:
    static bool IsGameBlock(std::string_view name) {
        return ascii::EqualsIgnoringCase(name, "game") ||
               ascii::EqualsIgnoringCase(name, "machine") ||
               ascii::EqualsIgnoringCase(name, "resource");
    }

    // Calls pair(key, value) for each key and plain value of the block whose "(" was
    // just read, and block(key, open) for each value that is a block, which it must
    // read to its ")". Returns at the block's ")", or at an error.
    template <typename Pair, typename Block>
    void ReadPairs(const Token& opened, Pair&& pair, Block&& block) {
        for (;;) {
            const Token key = tokens_.Next();
            if (key.kind == Token::Kind::Close) {
                return;
            }
            if (key.kind != Token::Kind::Word) {
                Unexpected(key, opened);
                return;
            }
            const Token value = tokens_.Next();
            switch (value.kind) {
                case Token::Kind::Word:
                    pair(key.text, value.text);
                    break;
                case Token::Kind::Open:
                    block(key.text, value);
                    if (tokens_.Failure()) {
                        return;
                    }
                    break;
                case Token::Kind::Close:
                    return;  // a key without a value, the last of its block
                case Token::Kind::End:
                    Unexpected(value, opened);
                    return;
            }
        }
    }

    void Unexpected(const Token& at, const Token& opened) {
        if (at.kind == Token::Kind::End) {
            tokens_.Fail(at, "the block opened at line " + std::to_string(opened.line) +
                                 ", column " + std::to_string(opened.column) + " is not closed");
        } else {
            tokens_.Fail(at, "a key was expected, not \"(\"");
        }
    }

    // Iterative: blocks nested however deep cost no stack.
    void SkipBlock(const Token& opened) {
        std::size_t depth = 1;
        while (depth != 0) {
            const Token t = tokens_.Next();
            switch (t.kind) {
                case Token::Kind::Open:
                    ++depth;
                    break;
                case Token::Kind::Close:
                    --depth;
                    break;
                case Token::Kind::Word:
                    break;
                case Token::Kind::End:
                    Unexpected(t, opened);
                    return;
            }
        }
    }

    void ReadHeader(DatFile& dat, const Token& opened) {
        ReadPairs(
            opened,
            [&dat](std::string_view key, std::string_view value) {
                if (IsKey(key, "name")) {
                    dat.SetTitle(value);
                }
            },
            [this](std::string_view, const Token& inner) { SkipBlock(inner); });
    }

    // The entries are stored once the block has ended, so that a name written after
    // them still names their game.
    void ReadGame(DatFile& dat, const Token& opened) {
        std::optional<std::string_view> name;
        std::optional<std::string_view> cloneOf;
        roms_.clear();
        ReadPairs(
            opened,
            [&name, &cloneOf](std::string_view key, std::string_view value) {
                if (IsKey(key, "name") && !name) {
                    name = value;
                } else if (IsKey(key, "cloneof") && !cloneOf) {
                    cloneOf = value;
                }
            },
            [this](std::string_view key, const Token& inner) {
                if (IsKey(key, "rom")) {
                    ReadRom(inner);
                } else {
                    SkipBlock(inner);
                }
            });
        if (tokens_.Failure()) {
            return;
        }
        dat.BeginGame(name.value_or(std::string_view{}));
        dat.SetCloneOf(cloneOf.value_or(std::string_view{}));
        for (const DatRomFields& rom : roms_) {
            dat.AddRom(rom);
        }
    }

    void ReadRom(const Token& opened) {
        DatRomFields fields;
        ReadPairs(
            opened,
            [&fields](std::string_view key, std::string_view value) {
                if (IsKey(key, "name")) {
                    fields.name = value;
                } else if (IsKey(key, "size")) {
                    fields.size = value;
                } else if (IsKey(key, "crc")) {
                    fields.crc = value;
                } else if (IsKey(key, "md5")) {
                    fields.md5 = value;
                } else if (IsKey(key, "sha1")) {
                    fields.sha1 = value;
                } else if (IsKey(key, "status") || IsKey(key, "flags")) {
                    fields.status = value;
                }
            },
            [this](std::string_view, const Token& inner) { SkipBlock(inner); });
        roms_.push_back(fields);
    }

    Tokenizer tokens_;
    // The entries of the game being read; views into the bytes.
    std::vector<DatRomFields> roms_;
};

}  // namespace

DatRead ReadClrMamePro(std::string_view bytes) {
    if (bytes.size() > kDatByteLimit) {
        return Error{Failure::TooLarge, {}, DatTooLargeText()};
    }
    if (bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom)) {
        std::string utf8;
        if (auto error = FromUtf16(bytes, utf8)) {
            return std::move(*error);
        }
        return Reader(utf8).Read();
    }
    if (bytes.starts_with(utf8::kByteOrderMark)) {
        bytes.remove_prefix(utf8::kByteOrderMark.size());
    }
    return Reader(bytes).Read();
}

}  // namespace zider
