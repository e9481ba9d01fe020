// The screen readers' room: the window and its fields as accessible objects
// on the accessibility bus, through sd-bus, the one D-Bus library the system
// has that brings no main loop of its own. The application holds one frame,
// the window, which holds an entry for each field the program described;
// what changed since the last serve is told as events, and what a reader
// asks of a field goes in as a click and typed keys.
#include <systemd/sd-bus.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/codepage.h"
#include "screen/reader_room.h"

namespace {

constexpr char ACCESSIBLE_PREFIX[] = "/org/a11y/atspi/accessible";
constexpr char ROOT_PATH[] = "/org/a11y/atspi/accessible/root";
constexpr char FRAME_PATH[] = "/org/a11y/atspi/accessible/frame";
constexpr char FIELD_PATH[] = "/org/a11y/atspi/accessible/field";
constexpr char NULL_PATH[] = "/org/a11y/atspi/null";
constexpr char REGISTRY_SERVICE[] = "org.a11y.atspi.Registry";
constexpr char EVENT_OBJECT[] = "org.a11y.atspi.Event.Object";
// An announcement's politeness: said once the reader is done speaking.
constexpr int32_t POLITE = 1;
constexpr char EVENT_WINDOW[] = "org.a11y.atspi.Event.Window";
constexpr int PROCESS_LIMIT = 64;  // messages a serve answers at most
constexpr char CONTROLLER_PATH[] = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr char CONTROLLER_INTERFACE[] = "org.a11y.atspi.DeviceEventController";
constexpr uint32_t KEY_PRESSED_EVENT = 0;
// How long a serve waits for the registry to hand its keys to the readers'
// listeners, answering what they ask meanwhile; a registry that let that
// pass is not waited for again until it answers.
constexpr long long KEY_PATIENCE_NS = 100000000;

// The roles and states as the accessibility bus numbers them.
constexpr uint32_t ROLE_FRAME = 23;
constexpr uint32_t ROLE_APPLICATION = 75;
constexpr uint32_t ROLE_ENTRY = 79;
enum State : uint32_t {
    ACTIVE = 1,
    EDITABLE = 7,
    ENABLED = 8,
    FOCUSABLE = 11,
    FOCUSED = 12,
    SENSITIVE = 24,
    SHOWING = 25,
    SINGLE_LINE = 26,
    VISIBLE = 30,
};
enum CoordinateType : uint32_t { SCREEN = 0, WINDOW = 1, PARENT = 2 };
constexpr uint32_t LAYER_WIDGET = 3;
constexpr uint32_t LAYER_WINDOW = 7;

// Objects by index: the application, the frame, then the fields.
constexpr int APPLICATION = 0;
constexpr int FRAME = 1;
constexpr int FIRST_FIELD = 2;
constexpr int OBJECT_COUNT = FIRST_FIELD + READABLE_FIELD_LIMIT;
int objectIndices[OBJECT_COUNT];

struct Room {
    sd_bus* bus = nullptr;
    bool embedded = false;  // the registry was asked
    std::string parentName;
    std::string parentPath = NULL_PATH;
    int32_t applicationId = 0;
    // Lent for the span of a serve, in which alone the bus is answered.
    ScreenWindow* window = nullptr;
    ReaderFrame frame;
    // What the readers were last told.
    bool told = false;
    ReadableView toldView;
    bool toldActive = false;
    // The keys handed on so far, by the window's count of them.
    bool listening = false;
    unsigned long keysHandedOn = 0;
    int keysUnanswered = 0;
    bool registryDeaf = false;
};

Room room;

std::string PathOf(int object) {
    if (object == APPLICATION) {
        return ROOT_PATH;
    }
    if (object == FRAME) {
        return FRAME_PATH;
    }
    return FIELD_PATH + std::to_string(object - FIRST_FIELD);
}

int FieldCount() {
    return room.window != nullptr ? room.window->readable.fieldCount : 0;
}

const ReadableField& FieldOf(int object) {
    return room.window->readable.fields[object - FIRST_FIELD];
}

std::string TextOf(const ReadableField& field) {
    return CodePage437ToUtf8(field.text);
}

// The number a box shows; an empty box reads as 0.
double ValueOf(const ReadableField& field) {
    return std::strtod(field.text, nullptr);
}

int Index(void* userdata) {
    return *static_cast<int*>(userdata);
}

// Which object a path names, for the interfaces it has.
int FindObject(sd_bus* /*bus*/, const char* path, const char* interface, void* /*userdata*/,
               void** found, sd_bus_error* /*error*/) {
    int object = -1;
    if (std::strcmp(path, ROOT_PATH) == 0) {
        object = APPLICATION;
    } else if (std::strcmp(path, FRAME_PATH) == 0) {
        object = FRAME;
    } else {
        for (int i = 0; i < FieldCount(); ++i) {
            if (PathOf(FIRST_FIELD + i) == path) {
                object = FIRST_FIELD + i;
            }
        }
    }
    if (object < 0) {
        return 0;
    }
    const std::string name(interface);
    const bool has = name == "org.a11y.atspi.Accessible" ||
                     (object == APPLICATION && name == "org.a11y.atspi.Application") ||
                     (object != APPLICATION && name == "org.a11y.atspi.Component") ||
                     (object >= FIRST_FIELD &&
                      (name == "org.a11y.atspi.Text" || name == "org.a11y.atspi.EditableText" ||
                       name == "org.a11y.atspi.Value" || name == "org.a11y.atspi.Action"));
    if (!has) {
        return 0;
    }
    *found = &objectIndices[object];
    return 1;
}

int AppendReference(sd_bus_message* message, int object) {
    const char* unique = nullptr;
    sd_bus_get_unique_name(room.bus, &unique);
    return sd_bus_message_append(message, "(so)", unique != nullptr ? unique : "",
                                 PathOf(object).c_str());
}

int ParentOf(int object) {
    return object == FRAME ? APPLICATION : FRAME;
}

int ChildCount(int object) {
    if (object == APPLICATION) {
        return 1;
    }
    return object == FRAME ? FieldCount() : 0;
}

std::string NameOf(int object) {
    if (object == APPLICATION) {
        return "Kestrum";
    }
    if (object == FRAME) {
        return room.window->title;
    }
    return FieldOf(object).name;
}

uint32_t RoleOf(int object) {
    if (object == APPLICATION) {
        return ROLE_APPLICATION;
    }
    return object == FRAME ? ROLE_FRAME : ROLE_ENTRY;
}

const char* RoleName(int object) {
    if (object == APPLICATION) {
        return "application";
    }
    return object == FRAME ? "frame" : "entry";
}

// The field typed keys go to is the focused one.
void StatesOf(int object, uint32_t words[2]) {
    uint64_t bits = 0;
    const auto set = [&bits](State state) { bits |= uint64_t{1} << state; };
    if (object != APPLICATION) {
        set(ENABLED);
        set(SENSITIVE);
        set(SHOWING);
        set(VISIBLE);
    }
    if (object == FRAME && room.frame.active) {
        set(ACTIVE);
    }
    if (object >= FIRST_FIELD) {
        set(EDITABLE);
        set(FOCUSABLE);
        set(SINGLE_LINE);
        if (room.window->readable.selected == object - FIRST_FIELD) {
            set(FOCUSED);
        }
    }
    words[0] = static_cast<uint32_t>(bits);
    words[1] = static_cast<uint32_t>(bits >> 32);
}

struct Extents {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// On the window's surface, then where `type` asks: the screen's or the
// window's coordinates, the frame being each field's parent.
Extents ExtentsOf(int object, uint32_t type) {
    Extents extents;
    if (object == FRAME) {
        extents = {0, 0, room.frame.surfaceWidth, room.frame.surfaceHeight};
    } else if (object >= FIRST_FIELD) {
        const ReadableField& field = FieldOf(object);
        const Placement& placement = room.frame.placement;
        extents = {placement.left + field.left * placement.scale,
                   placement.top + field.top * placement.scale,
                   (field.right - field.left + 1) * placement.scale,
                   (field.bottom - field.top + 1) * placement.scale};
    }
    if (type == SCREEN) {
        extents.x += room.frame.screenX;
        extents.y += room.frame.screenY;
    }
    return extents;
}

// As a press of the mouse on the field's box, which selects it.
void ClickField(int object) {
    const ReadableField& field = FieldOf(object);
    QueueClick(*room.window, (field.left + field.right) / 2, (field.top + field.bottom) / 2);
}

// org.a11y.atspi.Accessible

int GetName(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
            const char* /*property*/, sd_bus_message* reply, void* userdata,
            sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "s", NameOf(Index(userdata)).c_str());
}

int GetEmptyText(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                 const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
                 sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "s", "");
}

int GetParent(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
              const char* /*property*/, sd_bus_message* reply, void* userdata,
              sd_bus_error* /*error*/) {
    const int object = Index(userdata);
    if (object == APPLICATION) {
        return sd_bus_message_append(reply, "(so)", room.parentName.c_str(),
                                     room.parentPath.c_str());
    }
    return AppendReference(reply, ParentOf(object));
}

int GetChildCount(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                  const char* /*property*/, sd_bus_message* reply, void* userdata,
                  sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "i", ChildCount(Index(userdata)));
}

int GetLocale(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
              const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
              sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "s", "en");
}

int ReplyChildAtIndex(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const int object = Index(userdata);
    int32_t index = 0;
    int r = sd_bus_message_read(call, "i", &index);
    if (r < 0) {
        return r;
    }
    if (index < 0 || index >= ChildCount(object)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such child");
    }
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) {
        r = AppendReference(reply, object == APPLICATION ? FRAME : FIRST_FIELD + index);
    }
    if (r >= 0) {
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

int ReplyChildren(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const int object = Index(userdata);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) {
        r = sd_bus_message_open_container(reply, 'a', "(so)");
    }
    for (int i = 0; r >= 0 && i < ChildCount(object); ++i) {
        r = AppendReference(reply, object == APPLICATION ? FRAME : FIRST_FIELD + i);
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) {
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

int ReplyIndexInParent(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const int object = Index(userdata);
    return sd_bus_reply_method_return(call, "i", object >= FIRST_FIELD ? object - FIRST_FIELD : 0);
}

int ReplyRelationSet(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "a(ua(so))", 0);
}

int ReplyRole(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "u", RoleOf(Index(userdata)));
}

int ReplyRoleName(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "s", RoleName(Index(userdata)));
}

int ReplyState(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    uint32_t words[2];
    StatesOf(Index(userdata), words);
    return sd_bus_reply_method_return(call, "au", 2, words[0], words[1]);
}

int ReplyAttributes(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "a{ss}", 0);
}

int ReplyApplication(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) {
        r = AppendReference(reply, APPLICATION);
    }
    if (r >= 0) {
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

int ReplyInterfaces(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const int object = Index(userdata);
    if (object == APPLICATION) {
        return sd_bus_reply_method_return(call, "as", 2, "org.a11y.atspi.Accessible",
                                          "org.a11y.atspi.Application");
    }
    if (object == FRAME) {
        return sd_bus_reply_method_return(call, "as", 2, "org.a11y.atspi.Accessible",
                                          "org.a11y.atspi.Component");
    }
    return sd_bus_reply_method_return(call, "as", 6, "org.a11y.atspi.Accessible",
                                      "org.a11y.atspi.Component", "org.a11y.atspi.Text",
                                      "org.a11y.atspi.EditableText", "org.a11y.atspi.Value",
                                      "org.a11y.atspi.Action");
}

const sd_bus_vtable ACCESSIBLE_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", GetName, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Description", "s", GetEmptyText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Parent", "(so)", GetParent, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("ChildCount", "i", GetChildCount, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Locale", "s", GetLocale, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AccessibleId", "s", GetEmptyText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", ReplyChildAtIndex, 0),
    SD_BUS_METHOD("GetChildren", "", "a(so)", ReplyChildren, 0),
    SD_BUS_METHOD("GetIndexInParent", "", "i", ReplyIndexInParent, 0),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", ReplyRelationSet, 0),
    SD_BUS_METHOD("GetRole", "", "u", ReplyRole, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", ReplyRoleName, 0),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", ReplyRoleName, 0),
    SD_BUS_METHOD("GetState", "", "au", ReplyState, 0),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", ReplyAttributes, 0),
    SD_BUS_METHOD("GetApplication", "", "(so)", ReplyApplication, 0),
    SD_BUS_METHOD("GetInterfaces", "", "as", ReplyInterfaces, 0),
    SD_BUS_VTABLE_END};

// org.a11y.atspi.Application

int GetToolkitName(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                   const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
                   sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "s", "Kestrum");
}

int GetVersion(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
               const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
               sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "s", "2.1");
}

int GetId(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
          const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
          sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "i", room.applicationId);
}

// The registry numbers the applications it holds.
int SetId(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
          const char* /*property*/, sd_bus_message* value, void* /*userdata*/,
          sd_bus_error* /*error*/) {
    return sd_bus_message_read(value, "i", &room.applicationId);
}

int ReplyLocale(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "s", "en");
}

int ReplyBusAddress(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "s", "");
}

const sd_bus_vtable APPLICATION_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", GetToolkitName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", GetVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", GetVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", GetId, SetId, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", ReplyLocale, 0),
    SD_BUS_METHOD("GetApplicationBusAddress", "", "s", ReplyBusAddress, 0),
    SD_BUS_VTABLE_END};

// org.a11y.atspi.Component

int ReplyExtents(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    uint32_t type = SCREEN;
    const int r = sd_bus_message_read(call, "u", &type);
    if (r < 0) {
        return r;
    }
    const Extents e = ExtentsOf(Index(userdata), type);
    return sd_bus_reply_method_return(call, "(iiii)", e.x, e.y, e.width, e.height);
}

int ReplyPosition(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    uint32_t type = SCREEN;
    const int r = sd_bus_message_read(call, "u", &type);
    if (r < 0) {
        return r;
    }
    const Extents e = ExtentsOf(Index(userdata), type);
    return sd_bus_reply_method_return(call, "ii", e.x, e.y);
}

int ReplySize(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const Extents e = ExtentsOf(Index(userdata), WINDOW);
    return sd_bus_reply_method_return(call, "ii", e.width, e.height);
}

int ReplyContains(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t type = SCREEN;
    const int r = sd_bus_message_read(call, "iiu", &x, &y, &type);
    if (r < 0) {
        return r;
    }
    const Extents e = ExtentsOf(Index(userdata), type);
    const bool inside = x >= e.x && x < e.x + e.width && y >= e.y && y < e.y + e.height;
    return sd_bus_reply_method_return(call, "b", inside);
}

int ReplyAccessibleAtPoint(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t type = SCREEN;
    int r = sd_bus_message_read(call, "iiu", &x, &y, &type);
    if (r < 0) {
        return r;
    }
    int found = -1;
    if (Index(userdata) == FRAME) {
        for (int i = 0; i < FieldCount(); ++i) {
            const Extents e = ExtentsOf(FIRST_FIELD + i, type);
            if (x >= e.x && x < e.x + e.width && y >= e.y && y < e.y + e.height) {
                found = FIRST_FIELD + i;
            }
        }
    }
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) {
        r = found >= 0 ? AppendReference(reply, found)
                       : sd_bus_message_append(reply, "(so)", "", NULL_PATH);
    }
    if (r >= 0) {
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r;
}

int ReplyLayer(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "u",
                                      Index(userdata) == FRAME ? LAYER_WINDOW : LAYER_WIDGET);
}

int ReplyZOrder(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "n", int16_t{0});
}

int ReplyAlpha(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "d", 1.0);
}

// A field takes the focus as a click gives it; the frame cannot be given
// the desktop's.
int ReplyGrabFocus(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const int object = Index(userdata);
    if (object >= FIRST_FIELD) {
        ClickField(object);
    }
    return sd_bus_reply_method_return(call, "b", object >= FIRST_FIELD);
}

const sd_bus_vtable COMPONENT_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", ReplyContains, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", ReplyAccessibleAtPoint, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", ReplyExtents, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", ReplyPosition, 0),
    SD_BUS_METHOD("GetSize", "", "ii", ReplySize, 0),
    SD_BUS_METHOD("GetLayer", "", "u", ReplyLayer, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", ReplyZOrder, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", ReplyGrabFocus, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", ReplyAlpha, 0),
    SD_BUS_VTABLE_END};

// org.a11y.atspi.Text, over the box's text: digits, one byte a character
// in every case a box shows.

int GetCharacterCount(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                      const char* /*property*/, sd_bus_message* reply, void* userdata,
                      sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "i",
                                 static_cast<int32_t>(std::strlen(FieldOf(Index(userdata)).text)));
}

int GetCaretOffset(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                   const char* /*property*/, sd_bus_message* reply, void* userdata,
                   sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "i",
                                 static_cast<int32_t>(std::strlen(FieldOf(Index(userdata)).text)));
}

// Characters start to end of the text, -1 for its end, as a code page 437
// byte is one character.
std::string TextBetween(const ReadableField& field, int32_t start, int32_t end) {
    const std::string bytes(field.text);
    const auto length = static_cast<int32_t>(bytes.size());
    if (end < 0 || end > length) {
        end = length;
    }
    if (start < 0) {
        start = 0;
    }
    if (start >= end) {
        return "";
    }
    return CodePage437ToUtf8(
        bytes.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

int ReplyText(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    int32_t start = 0;
    int32_t end = -1;
    const int r = sd_bus_message_read(call, "ii", &start, &end);
    if (r < 0) {
        return r;
    }
    return sd_bus_reply_method_return(call, "s",
                                      TextBetween(FieldOf(Index(userdata)), start, end).c_str());
}

// The whole text is one word, one line, one sentence of the box.
int ReplyTextAtOffset(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    int32_t offset = 0;
    uint32_t boundary = 0;
    const int r = sd_bus_message_read(call, "iu", &offset, &boundary);
    if (r < 0) {
        return r;
    }
    const ReadableField& field = FieldOf(Index(userdata));
    const auto length = static_cast<int32_t>(std::strlen(field.text));
    if (boundary == 0) {  // a character
        const bool inside = offset >= 0 && offset < length;
        return sd_bus_reply_method_return(
            call, "sii", inside ? TextBetween(field, offset, offset + 1).c_str() : "",
            inside ? offset : length, inside ? offset + 1 : length);
    }
    return sd_bus_reply_method_return(call, "sii", TextOf(field).c_str(), 0, length);
}

int ReplyCharacterAtOffset(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    int32_t offset = 0;
    const int r = sd_bus_message_read(call, "i", &offset);
    if (r < 0) {
        return r;
    }
    const std::string text = TextBetween(FieldOf(Index(userdata)), offset, offset + 1);
    size_t at = 0;
    const int32_t character = text.empty() ? 0 : static_cast<int32_t>(NextCodePoint(text, at));
    return sd_bus_reply_method_return(call, "i", character);
}

int ReplyNoSelections(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "i", 0);
}

int ReplyDefaultAttributes(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "a{ss}", 0);
}

int ReplyAttributeRun(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const auto length = static_cast<int32_t>(std::strlen(FieldOf(Index(userdata)).text));
    return sd_bus_reply_method_return(call, "a{ss}ii", 0, 0, length);
}

// The caret stays at the end, where typing puts it.
int ReplyRefused(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "b", false);
}

const sd_bus_vtable TEXT_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("CharacterCount", "i", GetCharacterCount, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", GetCaretOffset, 0, 0),
    SD_BUS_METHOD("GetText", "ii", "s", ReplyText, 0),
    SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", ReplyTextAtOffset, 0),
    SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", ReplyTextAtOffset, 0),
    SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", ReplyCharacterAtOffset, 0),
    SD_BUS_METHOD("SetCaretOffset", "i", "b", ReplyRefused, 0),
    SD_BUS_METHOD("GetNSelections", "", "i", ReplyNoSelections, 0),
    SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", ReplyDefaultAttributes, 0),
    SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", ReplyDefaultAttributes, 0),
    SD_BUS_METHOD("GetAttributeRun", "ib", "a{ss}ii", ReplyAttributeRun, 0),
    SD_BUS_VTABLE_END};

// org.a11y.atspi.EditableText: the text given is typed into the field, as
// after a click on its box.
int ReplySetTextContents(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const char* text = nullptr;
    const int r = sd_bus_message_read(call, "s", &text);
    if (r < 0) {
        return r;
    }
    ClickField(Index(userdata));
    QueueTypedText(*room.window, text);
    return sd_bus_reply_method_return(call, "b", true);
}

const sd_bus_vtable EDITABLE_TEXT_VTABLE[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("SetTextContents", "s", "b", ReplySetTextContents, 0),
    SD_BUS_VTABLE_END};

// org.a11y.atspi.Value: the number the box shows.

int GetCurrentValue(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                    const char* /*property*/, sd_bus_message* reply, void* userdata,
                    sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "d", ValueOf(FieldOf(Index(userdata))));
}

int GetValueText(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                 const char* /*property*/, sd_bus_message* reply, void* userdata,
                 sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "s", TextOf(FieldOf(Index(userdata))).c_str());
}

int GetMinimumValue(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                    const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
                    sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "d", -2147483648.0);
}

int GetMaximumValue(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                    const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
                    sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "d", 2147483647.0);
}

int GetMinimumIncrement(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                        const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
                        sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "d", 1.0);
}

const sd_bus_vtable VALUE_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("MinimumValue", "d", GetMinimumValue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumValue", "d", GetMaximumValue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinimumIncrement", "d", GetMinimumIncrement, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CurrentValue", "d", GetCurrentValue, 0, 0),
    SD_BUS_PROPERTY("Text", "s", GetValueText, 0, 0),
    SD_BUS_VTABLE_END};

// org.a11y.atspi.Action: "activate" selects the field, as a click does.

int GetActionCount(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                   const char* /*property*/, sd_bus_message* reply, void* /*userdata*/,
                   sd_bus_error* /*error*/) {
    return sd_bus_message_append(reply, "i", 1);
}

int ReplyActionName(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    int32_t index = 0;
    const int r = sd_bus_message_read(call, "i", &index);
    if (r < 0) {
        return r;
    }
    return sd_bus_reply_method_return(call, "s", index == 0 ? "activate" : "");
}

int ReplyActionDescription(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    int32_t index = 0;
    const int r = sd_bus_message_read(call, "i", &index);
    if (r < 0) {
        return r;
    }
    return sd_bus_reply_method_return(call, "s", index == 0 ? "Selects the box" : "");
}

int ReplyKeyBinding(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "s", "");
}

int ReplyActions(sd_bus_message* call, void* /*userdata*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "a(sss)", 1, "activate", "Selects the box", "");
}

int ReplyDoAction(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    int32_t index = 0;
    const int r = sd_bus_message_read(call, "i", &index);
    if (r < 0) {
        return r;
    }
    if (index == 0) {
        ClickField(Index(userdata));
    }
    return sd_bus_reply_method_return(call, "b", index == 0);
}

const sd_bus_vtable ACTION_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", GetActionCount, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetName", "i", "s", ReplyActionName, 0),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", ReplyActionName, 0),
    SD_BUS_METHOD("GetDescription", "i", "s", ReplyActionDescription, 0),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", ReplyKeyBinding, 0),
    SD_BUS_METHOD("GetActions", "", "a(sss)", ReplyActions, 0),
    SD_BUS_METHOD("DoAction", "i", "b", ReplyDoAction, 0),
    SD_BUS_VTABLE_END};

struct Interface {
    const char* name;
    const sd_bus_vtable* vtable;
};

constexpr Interface INTERFACES[] = {
    {"org.a11y.atspi.Accessible", ACCESSIBLE_VTABLE},
    {"org.a11y.atspi.Application", APPLICATION_VTABLE},
    {"org.a11y.atspi.Component", COMPONENT_VTABLE},
    {"org.a11y.atspi.Text", TEXT_VTABLE},
    {"org.a11y.atspi.EditableText", EDITABLE_TEXT_VTABLE},
    {"org.a11y.atspi.Value", VALUE_VTABLE},
    {"org.a11y.atspi.Action", ACTION_VTABLE},
};

// Events

void Emit(int object, const char* interface, const char* member, const char* detail,
          int32_t detail1, int32_t detail2, char type, const void* value) {
    const std::string path = PathOf(object);
    if (type == 's') {
        sd_bus_emit_signal(room.bus, path.c_str(), interface, member, "siiva{sv}", detail, detail1,
                           detail2, "s", static_cast<const char*>(value), 0);
    } else if (type == 'd') {
        sd_bus_emit_signal(room.bus, path.c_str(), interface, member, "siiva{sv}", detail, detail1,
                           detail2, "d", *static_cast<const double*>(value), 0);
    } else {
        sd_bus_emit_signal(room.bus, path.c_str(), interface, member, "siiva{sv}", detail, detail1,
                           detail2, "i", 0, 0);
    }
}

void TellTextChange(int object, const ReadableField& before, const ReadableField& now) {
    const std::string old = CodePage437ToUtf8(before.text);
    const std::string text = CodePage437ToUtf8(now.text);
    if (!old.empty()) {
        Emit(object, EVENT_OBJECT, "TextChanged", "delete", 0,
             static_cast<int32_t>(std::strlen(before.text)), 's', old.c_str());
    }
    if (!text.empty()) {
        Emit(object, EVENT_OBJECT, "TextChanged", "insert", 0,
             static_cast<int32_t>(std::strlen(now.text)), 's', text.c_str());
    }
    const double value = ValueOf(now);
    Emit(object, EVENT_OBJECT, "PropertyChange", "accessible-value", 0, 0, 'd', &value);
}

// What changed since the readers were told last: the focus leaves one field
// before it reaches the next.
void TellChanges() {
    const ReadableView& view = room.window->readable;
    if (!room.told) {
        room.told = true;
        room.toldView = view;
        room.toldActive = room.frame.active;
        return;
    }
    if (room.frame.active != room.toldActive) {
        room.toldActive = room.frame.active;
        Emit(FRAME, EVENT_OBJECT, "StateChanged", "active", room.frame.active ? 1 : 0, 0, 'i',
             nullptr);
        Emit(FRAME, EVENT_WINDOW, room.frame.active ? "Activate" : "Deactivate", "", 0, 0, 's', "");
    }
    for (int i = 0; i < view.fieldCount; ++i) {
        if (std::strcmp(view.fields[i].text, room.toldView.fields[i].text) != 0) {
            TellTextChange(FIRST_FIELD + i, room.toldView.fields[i], view.fields[i]);
        }
    }
    if (view.announced != room.toldView.announced) {
        Emit(FRAME, EVENT_OBJECT, "Announcement", "", POLITE, 0, 's', view.announcement);
    }
    if (view.selected != room.toldView.selected) {
        if (room.toldView.selected >= 0 && room.toldView.selected < view.fieldCount) {
            Emit(FIRST_FIELD + room.toldView.selected, EVENT_OBJECT, "StateChanged", "focused", 0,
                 0, 'i', nullptr);
        }
        if (view.selected >= 0 && view.selected < view.fieldCount) {
            Emit(FIRST_FIELD + view.selected, EVENT_OBJECT, "StateChanged", "focused", 1, 0, 'i',
                 nullptr);
        }
    }
    room.toldView = view;
}

// Keys

int HandleKeyHandedOn(sd_bus_message* /*reply*/, void* /*userdata*/, sd_bus_error* /*error*/) {
    --room.keysUnanswered;
    room.registryDeaf = false;
    return 0;
}

// A character as it is typed, any other key by its symbol's name.
std::string KeyString(const HeardKey& key) {
    std::string text;
    if (key.character >= 0x20) {
        AppendUtf8(text, key.character);
        return text;
    }
    char name[64] = {};
    xkb_keysym_get_name(key.symbol, name, sizeof(name));
    return name;
}

void HandOn(const HeardKey& key) {
    sd_bus_message* call = nullptr;
    const std::string text = KeyString(key);
    const auto milliseconds = static_cast<uint32_t>(MonotonicNow() / 1000000);
    int r = sd_bus_message_new_method_call(room.bus, &call, REGISTRY_SERVICE, CONTROLLER_PATH,
                                           CONTROLLER_INTERFACE, "NotifyListenersSync");
    if (r >= 0) {
        r = sd_bus_message_append(
            call, "(uinnisb)", KEY_PRESSED_EVENT, static_cast<int32_t>(key.symbol), int16_t{0},
            static_cast<int16_t>(key.modifiers), static_cast<int32_t>(milliseconds), text.c_str(),
            key.character >= 0x20);
    }
    if (r >= 0 && sd_bus_call_async(room.bus, nullptr, call, HandleKeyHandedOn, nullptr, 0) >= 0) {
        ++room.keysUnanswered;
    }
    sd_bus_message_unref(call);
}

// Answers what comes until the registry has answered for every key, or
// for as long as it is given.
void AwaitKeysHandedOn() {
    const long long deadline = MonotonicNow() + KEY_PATIENCE_NS;
    while (room.keysUnanswered > 0) {
        const long long left = deadline - MonotonicNow();
        if (left <= 0) {
            room.registryDeaf = true;
            return;
        }
        if (sd_bus_process(room.bus, nullptr) == 0) {
            sd_bus_wait(room.bus, static_cast<uint64_t>(left / 1000));
        }
    }
}

// Each key pressed since the last serve goes to the registry, which hands
// it to the readers' listeners: one may echo it, or take it for its own.
void HandOnKeys() {
    const HeardKeys& heard = room.window->heard;
    if (!room.listening) {
        room.listening = true;
        room.keysHandedOn = heard.count;
    }
    if (heard.count - room.keysHandedOn > HEARD_KEY_LIMIT) {
        room.keysHandedOn = heard.count - HEARD_KEY_LIMIT;
    }
    for (; room.keysHandedOn != heard.count; ++room.keysHandedOn) {
        HandOn(heard.keys[room.keysHandedOn % HEARD_KEY_LIMIT]);
    }
    if (!room.registryDeaf) {
        AwaitKeysHandedOn();
    }
}

int HandleEmbedded(sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
    const char* name = nullptr;
    const char* path = nullptr;
    if (!sd_bus_message_is_method_error(reply, nullptr) &&
        sd_bus_message_read(reply, "(so)", &name, &path) >= 0) {
        room.parentName = name;
        room.parentPath = path;
    }
    return 0;
}

// Once the bus has said who we are, the registry is told where the
// application's root lies.
void Embed() {
    const char* unique = nullptr;
    if (room.embedded || sd_bus_is_ready(room.bus) <= 0 ||
        sd_bus_get_unique_name(room.bus, &unique) < 0) {
        return;
    }
    room.embedded = true;
    sd_bus_call_method_async(room.bus, nullptr, REGISTRY_SERVICE, ROOT_PATH,
                             "org.a11y.atspi.Socket", "Embed", HandleEmbedded, nullptr, "(so)",
                             unique, ROOT_PATH);
}

void Process() {
    for (int i = 0; i < PROCESS_LIMIT && sd_bus_process(room.bus, nullptr) > 0; ++i) {
    }
}

void Close() {
    if (room.bus != nullptr) {
        sd_bus_flush_close_unref(room.bus);
    }
    room = Room();
}

bool Open(const char* address) {
    for (int i = 0; i < OBJECT_COUNT; ++i) {
        objectIndices[i] = i;
    }
    if (sd_bus_new(&room.bus) < 0) {
        return false;
    }
    bool opened = sd_bus_set_address(room.bus, address) >= 0 &&
                  sd_bus_set_bus_client(room.bus, 1) >= 0 && sd_bus_start(room.bus) >= 0;
    for (const Interface& interface : INTERFACES) {
        opened = opened &&
                 sd_bus_add_fallback_vtable(room.bus, nullptr, ACCESSIBLE_PREFIX, interface.name,
                                            interface.vtable, FindObject, nullptr) >= 0;
    }
    if (!opened) {
        std::fprintf(stderr, "kestrum: the accessibility bus at %s does not answer\n", address);
        Close();
    }
    return opened;
}

int Descriptor() {
    return room.bus != nullptr ? sd_bus_get_fd(room.bus) : -1;
}

void Serve(ScreenWindow& window, const ReaderFrame& frame) {
    room.window = &window;
    room.frame = frame;
    Process();
    Embed();
    HandOnKeys();
    TellChanges();
    Process();
    room.window = nullptr;
}

const ReaderRoom READER_ROOM = {Open, Descriptor, Serve, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ReaderRoom* KestrumReaderRoom() {
    return &READER_ROOM;
}
