#include "EffectsBlock.h"

#include "SourceReader.h"

#include <optional>
#include <string>

namespace psdkvx {

namespace {

// Objects nest a few levels in an effects descriptor; anything deeper is taken as unreadable.
constexpr int kMostDescriptorDepth = 16;

// Reads a span front to back; a read that does not fit fails and every later one with it.
class TBlockReader {
  public:
    explicit TBlockReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    bool Skip(std::uint64_t n) {
        if (failed_ || n > data_.size() - at_) {
            failed_ = true;
            return false;
        }
        at_ += static_cast<std::size_t>(n);
        return true;
    }
    std::uint32_t U32() {
        if (!Has(4)) return 0;
        const std::uint32_t v = BigEndianLong(data_.data() + at_);
        at_ += 4;
        return v;
    }
    std::uint16_t U16() {
        if (!Has(2)) return 0;
        const std::uint16_t v = BigEndianWord(data_.data() + at_);
        at_ += 2;
        return v;
    }
    std::uint8_t U8() { return Has(1) ? data_[at_++] : 0; }
    std::string Bytes(std::size_t n) {
        if (!Has(n)) return {};
        std::string bytes(reinterpret_cast<const char*>(data_.data() + at_), n);
        at_ += n;
        return bytes;
    }
    std::span<const std::uint8_t> Rest(std::uint64_t n) {
        if (!Has(n)) return {};
        const auto part = data_.subspan(at_, static_cast<std::size_t>(n));
        at_ += static_cast<std::size_t>(n);
        return part;
    }

  private:
    bool Has(std::uint64_t n) {
        if (failed_ || n > data_.size() - at_) failed_ = true;
        return !failed_;
    }
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// What an object of a descriptor says of the switches it holds itself.
struct TSwitches {
    std::optional<bool> master;  // masterFXSwitch
    std::optional<bool> enabled; // enab
    std::optional<bool> present; // present (newer writers keep removed effects, present false)
    bool someEffectOn = false;   // an object directly inside it is switched on
};

class TDescriptorWalk {
  public:
    explicit TDescriptorWalk(TBlockReader& in) : in_(in) {}

    TSwitches Descriptor(int depth) {
        TSwitches switches;
        if (depth > kMostDescriptorDepth) {
            in_.Fail();
            return switches;
        }
        UnicodeText();
        Key();
        const std::uint32_t items = in_.U32();
        for (std::uint32_t i = 0; i < items && !in_.Failed(); ++i) {
            const std::string key = Key();
            const std::string type = in_.Bytes(4);
            if (type == "bool") {
                const bool value = in_.U8() != 0;
                if (key == "masterFXSwitch") switches.master = value;
                if (key == "enab") switches.enabled = value;
                if (key == "present") switches.present = value;
            } else {
                Value(type, depth, switches);
            }
        }
        return switches;
    }

  private:
    static bool On(const TSwitches& effect) {
        return effect.enabled.value_or(false) && effect.present.value_or(true);
    }

    // A value of the given type inside an object at depth; objects directly inside it (or in a
    // list directly inside it) are effects when it is the top level.
    void Value(const std::string& type, int depth, TSwitches& owner) {
        if (type == "Objc" || type == "GlbO") {
            const TSwitches inner = Descriptor(depth + 1);
            if (depth == 0 && On(inner)) owner.someEffectOn = true;
        } else if (type == "VlLs") {
            const std::uint32_t count = in_.U32();
            for (std::uint32_t i = 0; i < count && !in_.Failed(); ++i) {
                const std::string itemType = in_.Bytes(4);
                if (itemType == "bool") {
                    in_.Skip(1);
                } else if (itemType == "Objc" || itemType == "GlbO") {
                    const TSwitches inner = Descriptor(depth + 1);
                    if (depth == 0 && On(inner)) owner.someEffectOn = true;
                } else {
                    TSwitches ignored;
                    Value(itemType, depth + 1, ignored);
                }
            }
        } else if (type == "doub" || type == "comp") {
            in_.Skip(8);
        } else if (type == "UntF") {
            in_.Skip(12);
        } else if (type == "UnFl") {
            in_.Skip(4);
            in_.Skip(std::uint64_t{in_.U32()} * 8);
        } else if (type == "long") {
            in_.Skip(4);
        } else if (type == "TEXT") {
            UnicodeText();
        } else if (type == "enum") {
            Key();
            Key();
        } else if (type == "type" || type == "GlbC") {
            UnicodeText();
            Key();
        } else if (type == "alis" || type == "tdta" || type == "Pth ") {
            in_.Skip(in_.U32());
        } else if (type == "obj ") {
            Reference();
        } else {
            in_.Fail();
        }
    }

    void Reference() {
        const std::uint32_t items = in_.U32();
        for (std::uint32_t i = 0; i < items && !in_.Failed(); ++i) {
            const std::string form = in_.Bytes(4);
            if (form == "prop") {
                UnicodeText();
                Key();
                Key();
            } else if (form == "Clss") {
                UnicodeText();
                Key();
            } else if (form == "Enmr") {
                UnicodeText();
                Key();
                Key();
                Key();
            } else if (form == "rele") {
                UnicodeText();
                Key();
                in_.Skip(4);
            } else if (form == "Idnt" || form == "indx") {
                in_.Skip(4);
            } else if (form == "name") {
                UnicodeText();
                Key();
                UnicodeText();
            } else {
                in_.Fail();
            }
        }
    }

    // A class or key ID: a length, then that many bytes, or four when the length is 0.
    std::string Key() {
        const std::uint32_t length = in_.U32();
        if (length > (1u << 16)) {
            in_.Fail();
            return {};
        }
        return in_.Bytes(length == 0 ? 4 : length);
    }
    void UnicodeText() { in_.Skip(std::uint64_t{in_.U32()} * 2); }

    TBlockReader& in_;
};

// Where a record of lrFX keeps its own switch, counted from the start of its data (after its size).
std::optional<std::size_t> SwitchOffset(const std::string& key) {
    if (key == "dsdw" || key == "isdw") return 38; // version, blur, intensity, angle, distance, colour, blend
    if (key == "oglw" || key == "iglw") return 30; // version, blur, intensity, colour, blend
    if (key == "bevl") return 55; // version, angle, strength, blur, two blends, two colours, style, opacities
    if (key == "sofi") return 19; // version, blend mode, colour, opacity
    return std::nullopt;
}

} // namespace

bool DescriptorEffectsEnabled(std::span<const std::uint8_t> data) {
    TBlockReader in(data);
    in.Skip(8); // the block's version and the descriptor's
    TDescriptorWalk walk(in);
    const TSwitches top = walk.Descriptor(0);
    if (in.Failed()) return true;
    return top.master.value_or(true) && top.someEffectOn;
}

bool RecordEffectsEnabled(std::span<const std::uint8_t> data) {
    TBlockReader in(data);
    in.Skip(2); // version
    const std::uint16_t count = in.U16();
    bool master = true;
    bool someOn = false;
    for (std::uint16_t i = 0; i < count && !in.Failed(); ++i) {
        in.Skip(4); // signature
        const std::string key = in.Bytes(4);
        const std::span<const std::uint8_t> record = in.Rest(in.U32());
        if (in.Failed()) break;
        if (key == "cmnS") {
            if (record.size() > 4) master = record[4] != 0; // after the version: visible
            continue;
        }
        const std::optional<std::size_t> at = SwitchOffset(key);
        if (!at || *at >= record.size() || record[*at] != 0) someOn = true;
    }
    if (in.Failed()) return true;
    return master && someOn;
}

} // namespace psdkvx
