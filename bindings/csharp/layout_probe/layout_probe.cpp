// A test-only library that reports the native layouts of murven_capture.h to the C#
// tests, and reads records that C# wrote field by field, so that a field declared in
// the wrong place on the C# side cannot pass by reading back its own mistake. It also
// reports the header's list of error codes, which the C# enum must repeat exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "murven_capture.h"

#if defined(_WIN32)
// C linkage keeps the function names unmangled, so that the C# side can find them by their plain
// names.
#  define PROBE_API extern "C" __declspec(dllexport)
#else
#  define PROBE_API extern "C" __attribute__((visibility("default")))
#endif

namespace {

// How MurvenProbeDescribe reads and prints a field. The number after the x is the count of
// consecutive floats.
enum class Kind { I32, U32, F32, F32x3, F32x4, F32x16, Pointer };

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    Kind kind;
};

// The order of fields matters: MurvenProbeFieldName indexes it, and MurvenProbeDescribe prints in
// it.
struct Record {
    const char* name;
    std::size_t size;
    std::vector<Field> fields;
};

// Name, offset and size come from the compiler, so they follow the header when it changes. The
// kind is written by hand and is not compared with the size, so it must be kept in step with the
// member's type. For example, FIELD(CameraDesc, id, I32) gives the name "id", the offset and size
// of CameraDesc::id, and Kind::I32.
#define FIELD(type, member, kind) \
  Field { #member, offsetof(type, member), sizeof(type::member), Kind::kind }

// Built on the first call and constant from then on, so the pointers that FindRecord and FindField
// return stay valid while the library is loaded. A field added to the header must be added here
// too, or the probe will not report it. ErrorCode and TextureKind have no fields: their size can
// be asked for, their field count is 0, and describing one gives an empty text.
const std::vector<Record>& Records() {
    static const std::vector<Record> records = {
        {"CameraDesc",
         sizeof(CameraDesc),
         {FIELD(CameraDesc, id, I32), FIELD(CameraDesc, frameIndex, I32), FIELD(CameraDesc, width, I32),
          FIELD(CameraDesc, height, I32), FIELD(CameraDesc, projectionType, I32),
          FIELD(CameraDesc, projectionMatrix, F32x16), FIELD(CameraDesc, nearClipPlane, F32),
          FIELD(CameraDesc, farClipPlane, F32), FIELD(CameraDesc, verticalFov, F32),
          FIELD(CameraDesc, orthographicSize, F32), FIELD(CameraDesc, positionLocal, F32x3),
          FIELD(CameraDesc, rotationLocal, F32x4), FIELD(CameraDesc, lossyScale, F32x3),
          FIELD(CameraDesc, depthEncodingType, I32)}},
        {"RequestedCamera",
         sizeof(RequestedCamera),
         {FIELD(RequestedCamera, id, I32), FIELD(RequestedCamera, frameIndex, I32), FIELD(RequestedCamera, width, I32),
          FIELD(RequestedCamera, height, I32), FIELD(RequestedCamera, projectionType, I32),
          FIELD(RequestedCamera, projectionMatrix, F32x16), FIELD(RequestedCamera, nearClipPlane, F32),
          FIELD(RequestedCamera, farClipPlane, F32), FIELD(RequestedCamera, verticalFov, F32),
          FIELD(RequestedCamera, orthographicSize, F32), FIELD(RequestedCamera, positionLocal, F32x3),
          FIELD(RequestedCamera, rotationLocal, F32x4), FIELD(RequestedCamera, depthEncodingType, I32)}},
        {"RequestedFrame",
         sizeof(RequestedFrame),
         {FIELD(RequestedFrame, sessionId, I32), FIELD(RequestedFrame, targetFrameRate, I32),
          FIELD(RequestedFrame, frameBufferLength, I32), FIELD(RequestedFrame, cameras, Pointer),
          FIELD(RequestedFrame, cameraCount, I32)}},
        {"ApplicationOutput",
         sizeof(ApplicationOutput),
         {FIELD(ApplicationOutput, engineName, Pointer), FIELD(ApplicationOutput, engineVersion, Pointer),
          FIELD(ApplicationOutput, applicationName, Pointer), FIELD(ApplicationOutput, applicationVersion, Pointer),
          FIELD(ApplicationOutput, graphicsApi, Pointer), FIELD(ApplicationOutput, sdkId, Pointer),
          FIELD(ApplicationOutput, sdkVersion, Pointer)}},
        {"TextureBinding",
         sizeof(TextureBinding),
         {FIELD(TextureBinding, cameraIndex, U32), FIELD(TextureBinding, colorTextureId, U32),
          FIELD(TextureBinding, depthTextureId, U32)}},
        {"RenderFrame",
         sizeof(RenderFrame),
         {FIELD(RenderFrame, sessionId, I32), FIELD(RenderFrame, cameras, Pointer),
          FIELD(RenderFrame, cameraCount, I32), FIELD(RenderFrame, metadata, Pointer),
          FIELD(RenderFrame, context, Pointer), FIELD(RenderFrame, bindings, Pointer),
          FIELD(RenderFrame, bindingCount, U32)}},
        {"ErrorCode", sizeof(ErrorCode), {}},
        {"TextureKind", sizeof(TextureKind), {}},
    };
    return records;
}

#undef FIELD

struct NamedCode {
    const char* name;
    uint32_t value;
};

// The header's list applies this macro to each of its codes. The trailing comma turns the
// expansions into array elements, and #name makes the code's own spelling its text.
#define NAMED_CODE(name, value) NamedCode{#name, value},
constexpr NamedCode kErrorCodes[] = {MURVEN_ERROR_CODES(NAMED_CODE)};
#undef NAMED_CODE
// Signed, so that it compares directly with the int32_t index the callers pass.
constexpr int32_t kErrorCodeCount = static_cast<int32_t>(sizeof kErrorCodes / sizeof kErrorCodes[0]);

// An exact, case-sensitive match. Null stands for both a null name and an unknown one, so the
// exported functions need a single check.
const Record* FindRecord(const char* name) {
    if (name == nullptr) return nullptr;
    for (const Record& record : Records())
        if (std::strcmp(record.name, name) == 0) return &record;
    return nullptr;
}

const Field* FindField(const char* recordName, const char* fieldName) {
    const Record* record = FindRecord(recordName);
    if (record == nullptr || fieldName == nullptr) return nullptr;
    for (const Field& field : record->fields)
        if (std::strcmp(field.name, fieldName) == 0) return &field;
    return nullptr;
}

// Copies the bytes instead of casting the pointer, so the read depends neither on the address's
// alignment nor on the type the memory was written as. T must be trivially copyable.
template <typename T>
T Load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Floats as their bit patterns, so that both sides print them the same way exactly.
void AppendFloats(std::string& out, const unsigned char* at, int count) {
    // A lone float goes without brackets: 1.0f prints as 1065353216, and three of them as
    // [1065353216,1065353216,1065353216].
    if (count > 1) out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += std::to_string(Load<uint32_t>(at + 4 * i));
    }
    if (count > 1) out += ']';
}

// The capacity must hold the terminating NUL as well: a text of 10 characters needs 11 bytes. When
// it does not fit, nothing is written, not even a part of it.
int32_t Emit(const std::string& text, char* out, int32_t capacity) {
    const auto length = static_cast<int32_t>(text.size());
    if (out == nullptr || capacity <= length) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return length;
}

}  // namespace

// Returns -1 for a null or unknown record name.
PROBE_API int32_t MurvenProbeSizeOf(const char* record) {
    const Record* found = FindRecord(record);
    return found != nullptr ? static_cast<int32_t>(found->size) : -1;
}

PROBE_API int32_t MurvenProbeFieldCount(const char* record) {
    const Record* found = FindRecord(record);
    return found != nullptr ? static_cast<int32_t>(found->fields.size()) : -1;
}

// The negative test comes before the cast to size_t, which would turn -1 into a huge index. The
// name returned is a string literal in this library, so the caller must not free it.
PROBE_API const char* MurvenProbeFieldName(const char* record, int32_t index) {
    const Record* found = FindRecord(record);
    if (found == nullptr || index < 0 || static_cast<std::size_t>(index) >= found->fields.size()) return nullptr;
    return found->fields[static_cast<std::size_t>(index)].name;
}

// A miss is -1 because 0 is a real answer, the offset of a record's first field.
PROBE_API int32_t MurvenProbeOffsetOf(const char* record, const char* field) {
    const Field* found = FindField(record, field);
    return found != nullptr ? static_cast<int32_t>(found->offset) : -1;
}

PROBE_API int32_t MurvenProbeFieldSize(const char* record, const char* field) {
    const Field* found = FindField(record, field);
    return found != nullptr ? static_cast<int32_t>(found->size) : -1;
}

PROBE_API int32_t MurvenProbeErrorCodeCount() { return kErrorCodeCount; }

// The index-th code of the header's list: its name (null past the end) and its value.
PROBE_API const char* MurvenProbeErrorCodeName(int32_t index) {
    return index >= 0 && index < kErrorCodeCount ? kErrorCodes[index].name : nullptr;
}

// The 0 past the end is not set apart from a code whose value is 0, so callers should bound the
// index by MurvenProbeErrorCodeCount.
PROBE_API uint32_t MurvenProbeErrorCodeValue(int32_t index) {
    return index >= 0 && index < kErrorCodeCount ? kErrorCodes[index].value : 0;
}

// "name=value;..." in native field order: integers in decimal, floats as the decimal of
// their bits (arrays in brackets), pointers as the decimal of their address. The record
// "text" is a NUL-terminated text, described as the hex of its bytes. The length, or -1
// when the record is unknown or `out` is too small.
PROBE_API int32_t MurvenProbeDescribe(const char* record, const void* value, char* out, int32_t capacity) {
    // Checked before either form is chosen, since both read through the pointer.
    if (value == nullptr) return -1;
    const auto* bytes = static_cast<const unsigned char*>(value);
    // Handled before the lookup because "text" is not in Records and would come back as unknown.
    if (record != nullptr && std::strcmp(record, "text") == 0) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        // The bytes are unsigned, so those from 0x80 up still index the table correctly: 0xC3
        // gives "c3". An empty text gives length 0, not -1.
        for (const unsigned char* p = bytes; *p != 0; ++p) {
            text += kHex[*p >> 4];
            text += kHex[*p & 0xF];
        }
        return Emit(text, out, capacity);
    }
    const Record* found = FindRecord(record);
    if (found == nullptr) return -1;
    std::string text;
    for (const Field& field : found->fields) {
        if (!text.empty()) text += ';';
        text += field.name;
        text += '=';
        // Nothing here can check how much memory the caller passed; it must cover the whole native
        // record.
        const unsigned char* at = bytes + field.offset;
        // There is no default: a new Kind needs its own case, or its fields print a name and '='
        // with no value.
        switch (field.kind) {
            case Kind::I32: text += std::to_string(Load<int32_t>(at)); break;
            case Kind::U32: text += std::to_string(Load<uint32_t>(at)); break;
            case Kind::F32: AppendFloats(text, at, 1); break;
            case Kind::F32x3: AppendFloats(text, at, 3); break;
            case Kind::F32x4: AppendFloats(text, at, 4); break;
            case Kind::F32x16: AppendFloats(text, at, 16); break;
            // Prints the stored address itself; what it points to is not read.
            case Kind::Pointer: text += std::to_string(reinterpret_cast<uintptr_t>(Load<const void*>(at))); break;
        }
    }
    return Emit(text, out, capacity);
}
