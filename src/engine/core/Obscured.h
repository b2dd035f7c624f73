#pragma once
// Obscured values: a float and a 16-bit integer that behave exactly like `float` and `int16_t` but keep
// their bits XOR-masked with a random key, plus a shadow copy under a second key. A memory editor that
// finds and changes the masked image is detected on the next read: one log line, and the value comes
// back from the shadow. This makes casual memory editing fail; it is not cryptography.
// Layout (for tests): the masked image is the first 32-bit word of the object. Main thread only.

#include "engine/core/BitCast.h"
#include <cstdint>

namespace bl {

namespace obscured_detail {
uint32_t NewKey();
void ReportTamper(const char* typeName);
} // namespace obscured_detail

template <typename T, typename Bits>
class ObscuredValue {
public:
    ObscuredValue() : ObscuredValue(T{}) {}
    ObscuredValue(T value) // NOLINT: implicit, so that it drops in for the plain type
        : _key(obscured_detail::NewKey()), _shadowKey(obscured_detail::NewKey() | 1u) {
        Store(value);
    }
    ObscuredValue(const ObscuredValue& other) : ObscuredValue(other.Get()) {}
    ObscuredValue& operator=(const ObscuredValue& other) {
        Store(other.Get());
        return *this;
    }
    ObscuredValue& operator=(T value) {
        Store(value);
        return *this;
    }

    operator T() const { return Get(); } // NOLINT: implicit, as the plain type

    T Get() const {
        const uint32_t image = _masked ^ _key;
        const uint32_t shadow = _shadow ^ _shadowKey;
        if (image != shadow) {
            obscured_detail::ReportTamper(TypeName());
            _masked = shadow ^ _key;
            return FromBits(shadow);
        }
        return FromBits(image);
    }

    ObscuredValue& operator+=(T v) { return Set(static_cast<T>(Get() + v)); }
    ObscuredValue& operator-=(T v) { return Set(static_cast<T>(Get() - v)); }
    ObscuredValue& operator*=(T v) { return Set(static_cast<T>(Get() * v)); }
    ObscuredValue& operator/=(T v) { return Set(static_cast<T>(Get() / v)); }
    ObscuredValue& operator++() { return Set(static_cast<T>(Get() + 1)); }
    ObscuredValue& operator--() { return Set(static_cast<T>(Get() - 1)); }
    T operator++(int) {
        const T old = Get();
        Set(static_cast<T>(old + 1));
        return old;
    }
    T operator--(int) {
        const T old = Get();
        Set(static_cast<T>(old - 1));
        return old;
    }

private:
    ObscuredValue& Set(T value) {
        Store(value);
        return *this;
    }
    void Store(T value) {
        const uint32_t bits = ToBits(value);
        _masked = bits ^ _key;
        _shadow = bits ^ _shadowKey;
    }
    static uint32_t ToBits(T value) { return static_cast<uint32_t>(BitCast<Bits>(value)); }
    static T FromBits(uint32_t bits) { return BitCast<T>(static_cast<Bits>(bits)); }
    static const char* TypeName() { return sizeof(T) == 4 ? "ObscuredFloat" : "ObscuredShort"; }

    mutable uint32_t _masked = 0;
    uint32_t _key;
    uint32_t _shadow = 0;
    uint32_t _shadowKey;
};

using ObscuredFloat = ObscuredValue<float, uint32_t>;
using ObscuredShort = ObscuredValue<int16_t, uint16_t>;

} // namespace bl
