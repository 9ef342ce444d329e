// Action bytes for tests, fixtures and seeds: a small assembler with
// labels for branches and nested bodies for functions, try and with.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class Asm {
public:
    using Bytes = std::vector<uint8_t>;

    Asm& Op(uint8_t code) {
        b_.push_back(code);
        return *this;
    }
    Asm& Str(const std::string& s) { return Value(0, s.c_str(), s.size() + 1); }
    Asm& Num(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        const uint32_t words[2] = {uint32_t(bits >> 32), uint32_t(bits)};
        uint8_t raw[8];
        for (int w = 0; w < 2; ++w)
            for (int i = 0; i < 4; ++i) raw[w * 4 + i] = uint8_t(words[w] >> (8 * i));
        return Value(6, raw, 8);
    }
    Asm& Int(int32_t v) {
        uint8_t raw[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return Value(7, raw, 4);
    }
    Asm& Bool(bool v) {
        uint8_t raw = v ? 1 : 0;
        return Value(5, &raw, 1);
    }
    Asm& Null() { return Value(2, nullptr, 0); }
    Asm& Undefined() { return Value(3, nullptr, 0); }
    Asm& Reg(uint8_t r) { return Value(4, &r, 1); }
    Asm& Store(uint8_t r) { return Record(0x87, {r}); }
    Asm& Trace() { return Op(0x26); }
    Asm& Get(const std::string& name) { return Str(name).Op(0x1C); }
    // name = what the ops pushed after it: Str(name), ..., then SetVariable.
    Asm& SetVar() { return Op(0x1D); }

    // Appends another piece's code (its labels stay its own).
    Asm& Then(const Asm& other) {
        const Bytes code = other.Code();
        b_.insert(b_.end(), code.begin(), code.end());
        return *this;
    }

    Asm& Label(const std::string& name) {
        labels_[name] = int32_t(b_.size());
        return *this;
    }
    Asm& Jump(const std::string& label) { return Branch(0x99, label); }
    Asm& If(const std::string& label) { return Branch(0x9D, label); }
    // A raw branch offset, for the edges.
    Asm& JumpBy(int16_t offset) { return Record(0x99, {uint8_t(offset), uint8_t(uint16_t(offset) >> 8)}); }

    // DefineFunction name(params) { body }; an empty name pushes the function.
    Asm& Function(const std::string& name, const std::vector<std::string>& params, const Asm& body) {
        Bytes p(name.begin(), name.end());
        p.push_back(0);
        p.push_back(uint8_t(params.size()));
        p.push_back(uint8_t(params.size() >> 8));
        for (const std::string& s : params) {
            p.insert(p.end(), s.begin(), s.end());
            p.push_back(0);
        }
        const Bytes code = body.Code();
        p.push_back(uint8_t(code.size()));
        p.push_back(uint8_t(code.size() >> 8));
        Record(0x9B, p);
        b_.insert(b_.end(), code.begin(), code.end());
        return *this;
    }
    // DefineFunction2 with parameters in registers 1.. and the given flags.
    Asm& Function2(const std::string& name, const std::vector<std::string>& params, uint8_t registers, uint16_t flags,
                   const Asm& body, uint8_t firstParamRegister = 1) {
        Bytes p(name.begin(), name.end());
        p.push_back(0);
        p.push_back(uint8_t(params.size()));
        p.push_back(uint8_t(params.size() >> 8));
        p.push_back(registers);
        p.push_back(uint8_t(flags));
        p.push_back(uint8_t(flags >> 8));
        for (size_t i = 0; i < params.size(); ++i) {
            p.push_back(firstParamRegister ? uint8_t(firstParamRegister + i) : 0);
            p.insert(p.end(), params[i].begin(), params[i].end());
            p.push_back(0);
        }
        const Bytes code = body.Code();
        p.push_back(uint8_t(code.size()));
        p.push_back(uint8_t(code.size() >> 8));
        Record(0x8E, p);
        b_.insert(b_.end(), code.begin(), code.end());
        return *this;
    }
    // try { body } catch (name) { handler } finally { last }; empty parts are left out.
    Asm& Try(const Asm& body, const std::string& catchName, const Asm* handler, const Asm* last) {
        const Bytes t = body.Code(), c = handler ? handler->Code() : Bytes(), f = last ? last->Code() : Bytes();
        // The try body jumps over the catch when it ends normally: compilers
        // emit that jump; the machine also skips the catch by itself.
        Bytes p;
        p.push_back(uint8_t((handler ? 1 : 0) | (last ? 2 : 0)));
        for (size_t n : {t.size(), c.size(), f.size()}) {
            p.push_back(uint8_t(n));
            p.push_back(uint8_t(n >> 8));
        }
        p.insert(p.end(), catchName.begin(), catchName.end());
        p.push_back(0);
        Record(0x8F, p);
        b_.insert(b_.end(), t.begin(), t.end());
        b_.insert(b_.end(), c.begin(), c.end());
        b_.insert(b_.end(), f.begin(), f.end());
        return *this;
    }
    Asm& With(const Asm& body) {
        const Bytes code = body.Code();
        Record(0x94, {uint8_t(code.size()), uint8_t(code.size() >> 8)});
        b_.insert(b_.end(), code.begin(), code.end());
        return *this;
    }
    Asm& Record(uint8_t code, const Bytes& payload) {
        b_.push_back(code);
        b_.push_back(uint8_t(payload.size()));
        b_.push_back(uint8_t(payload.size() >> 8));
        b_.insert(b_.end(), payload.begin(), payload.end());
        return *this;
    }

    // The bytes with branches resolved, without an end code (function bodies).
    Bytes Code() const {
        Bytes out = b_;
        for (const Fixup& f : fixups_) {
            const int32_t offset = labels_.at(f.label) - (f.at + 2);
            out[size_t(f.at)] = uint8_t(offset);
            out[size_t(f.at) + 1] = uint8_t(uint16_t(int16_t(offset)) >> 8);
        }
        return out;
    }
    // A whole block, with its end code.
    Bytes Block() const {
        Bytes out = Code();
        out.push_back(0);
        return out;
    }

private:
    struct Fixup {
        int32_t at;
        std::string label;
    };
    Asm& Value(uint8_t type, const void* data, size_t n) {
        Bytes p = {type};
        const auto* d = static_cast<const uint8_t*>(data);
        p.insert(p.end(), d, d + n);
        return Record(0x96, p);
    }
    Asm& Branch(uint8_t code, const std::string& label) {
        Record(code, {0, 0});
        fixups_.push_back({int32_t(b_.size()) - 2, label});
        return *this;
    }

    Bytes b_;
    std::map<std::string, int32_t> labels_;
    std::vector<Fixup> fixups_;
};

