// What the program shows: the window's pixels, its geometry and its
// properties.
#include <algorithm>
#include <clocale>
#include <map>

#include "glyph_reading.h"
#include "x_session_internal.h"

namespace {

// What the window's pixel values show, as 0x00RRGGBB: from the visual's
// masks where it has them, else from its colour map.
class PixelColours {
  public:
    // Neither pointer is freed here, so display and visual must outlive the object. The visual and
    // colour map must belong to the window whose pixels are looked up.
    PixelColours(Display* display, Visual* visual, Colormap colourMap)
        : display_(display), visual_(visual), colourMap_(colourMap) {}

    // TrueColor pixels are worked out from the masks without asking the server. Other visual
    // classes go through the colour map, where a pixel value is just an index or a set of indexes.
    uint32_t Of(unsigned long pixel) {
        if (visual_->c_class == TrueColor) {
            return Channel(pixel, visual_->red_mask) << 16 |
                   Channel(pixel, visual_->green_mask) << 8 | Channel(pixel, visual_->blue_mask);
        }
        // A miss costs a round trip to the server, so an answer is kept by pixel value and a large
        // area of one colour asks once.
        const auto known = mapped_.find(pixel);
        if (known != mapped_.end()) {
            return known->second;
        }
        XColor colour = {};
        colour.pixel = pixel;
        XQueryColor(display_, colourMap_, &colour);
        // XColor channels have 16 bits; the shift keeps the high byte, so 0xFFFF becomes 0xFF.
        const uint32_t rgb = static_cast<uint32_t>(colour.red >> 8) << 16 |
                             static_cast<uint32_t>(colour.green >> 8) << 8 | colour.blue >> 8;
        mapped_.emplace(pixel, rgb);
        return rgb;
    }

  private:
    // The channel under `mask`, stretched to 8 bits.
    static uint32_t Channel(unsigned long pixel, unsigned long mask) {
        // A zero mask has no lowest set bit to count to, and would also make the division below
        // divide by zero.
        if (mask == 0) {
            return 0;
        }
        // With mask 0xF800 the shift is 11 and the largest value 31, so a channel value of 16
        // becomes 16 * 255 / 31 = 131, and 31 becomes 255. Multiplying before dividing keeps the
        // precision.
        const int shift = __builtin_ctzl(mask);
        const unsigned long largest = mask >> shift;
        return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / largest);
    }

    Display* display_;
    Visual* visual_;
    Colormap colourMap_;
    // Lives as long as one capture, so a colour map changed between captures is read afresh.
    std::map<unsigned long, uint32_t> mapped_;
};

}  // namespace

std::ostream& operator<<(std::ostream& stream, const Rectangle& rectangle) {
    return stream << rectangle.width << "x" << rectangle.height << " at " << rectangle.x << ","
                  << rectangle.y;
}

// Coordinates are relative to the window. Pixels are stored row by row, so the one at (column,
// row) has index row * width + column. On failure the picture comes back without pixels, which
// callers must check before indexing.
Picture XSession::CaptureArea(int x, int y, int width, int height) {
    Picture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        return picture;
    }
    lastXError = 0;
    XImage* image = XGetImage(display_, window_, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // RecordXError returns instead of ending the process, so an area outside the window or a
    // window that is not viewable arrives here as a null image.
    if (image == nullptr) {
        return picture;
    }
    PixelColours colours(display_, attributes.visual, attributes.colormap);
    picture.width = width;
    picture.height = height;
    // The cast comes before the multiplication, so the product is computed as size_t and not as
    // int.
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            picture.pixels.push_back(colours.Of(XGetPixel(image, column, row)));
        }
    }
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return picture;
}

// The server keeps no pixels of a window's part off the screen: the
// picture is of the part on it.
Picture XSession::Capture() {
    const Rectangle window = ClientGeometry();
    const Rectangle screen = ScreenGeometry();
    const int left = std::max(screen.x - window.x, 0);
    const int top = std::max(screen.y - window.y, 0);
    const int right = std::min(screen.x + screen.width - window.x, window.width);
    const int bottom = std::min(screen.y + screen.height - window.y, window.height);
    if (right <= left || bottom <= top) {
        return Picture();
    }
    return CaptureArea(left, top, right - left, bottom - top);
}

// A failed capture gives 0xFFFFFFFF, which no real colour can equal because PixelColours leaves
// the top byte zero.
uint32_t XSession::PixelAt(int x, int y) {
    const Picture picture = CaptureArea(x, y, 1, 1);
    return picture.pixels.empty() ? ~0u : picture.pixels[0];
}

// The count-and-character constructor keeps code 0 as a one-character string; a C string would end
// there.
bool XSession::CellMatchesGlyph(int row, int column, uint8_t code, uint32_t foreground,
                                uint32_t background) {
    return CellsMatchText(row, column, std::string(1, static_cast<char>(code)), foreground,
                          background);
}

// Captures just the text's own cells. The length passed to TextCells counts bytes, not characters.
bool XSession::CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                              uint32_t background) {
    const CellArea area = TextCells(row, column, text.size());
    return ShowsText(CaptureArea(area.x, area.y, area.width, area.height), text, foreground,
                     background);
}

// A title stored under another type counts as no title, so an empty result can mean a missing,
// empty or wrongly typed property.
std::string XSession::Title() {
    std::string type;
    const std::string title = PropertyBytes("_NET_WM_NAME", type);
    return type == "UTF8_STRING" ? title : std::string();
}

std::string XSession::LegacyTitle() {
    XTextProperty property = {};
    std::string title;
    if (!XGetWMName(display_, window_, &property)) {
        return title;
    }
    // The conversion follows the locale's character set, as in the tools.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    // The previous name had to be copied into a string, since this call may overwrite the buffer
    // setlocale returned.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted, and the list is still
    // usable; negative values are the errors.
    if (XmbTextPropertyToTextList(display_, &property, &list, &count) >= Success && count > 0) {
        title = list[0];
    }
    if (list != nullptr) {
        XFreeStringList(list);
    }
    // The locale belongs to the whole process, so it is put back whether or not the conversion
    // worked.
    std::setlocale(LC_CTYPE, previous.c_str());
    XFree(property.value);
    return title;
}

// Returns the raw bytes and sets type to the name of the property's type. Both are empty if the
// property is missing or its items are not 8 bits wide. The length of 1024 counts 4-byte units, so
// at most 4096 bytes are returned.
std::string XSession::PropertyBytes(const std::string& name, std::string& type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    type.clear();
    if (XGetWindowProperty(display_, window_, XInternAtom(display_, name.c_str(), False), 0, 1024,
                           False, AnyPropertyType, &actualType, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
        if (actualType != 0 && format == 8) {
            // Using the count keeps zero bytes inside the value, such as those separating strings.
            bytes.assign(reinterpret_cast<const char*>(data), count);
            char* typeName = XGetAtomName(display_, actualType);
            type = typeName;
            XFree(typeName);
        }
        XFree(data);
    }
    return bytes;
}

SizeHints XSession::NormalHints() {
    SizeHints hints;
    XSizeHints* sizes = XAllocSizeHints();
    long supplied = 0;
    if (XGetWMNormalHints(display_, window_, sizes, &supplied)) {
        // The size fields mean something only when their flag is set; otherwise the defaults of
        // SizeHints stand.
        if ((sizes->flags & PMinSize) != 0) {
            hints.minWidth = sizes->min_width;
            hints.minHeight = sizes->min_height;
        }
        if ((sizes->flags & PMaxSize) != 0) {
            hints.maxWidth = sizes->max_width;
            hints.maxHeight = sizes->max_height;
        }
    }
    XFree(sizes);
    return hints;
}

Rectangle XSession::ClientGeometry() {
    Rectangle geometry;
    XWindowAttributes attributes;
    Window child = 0;
    // The attributes give a position relative to the parent, which is the manager's frame once the
    // window is reparented. Translating the window's origin gives root coordinates: a borderless
    // client at 1,20 in a borderless frame at 100,50 yields 101,70.
    if (XGetWindowAttributes(display_, window_, &attributes) &&
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &geometry.x,
                              &geometry.y, &child)) {
        geometry.width = attributes.width;
        geometry.height = attributes.height;
    }
    return geometry;
}

// The root's own size: Xlib's record of the screen keeps the size it had
// when the connection opened.
Rectangle XSession::ScreenGeometry() {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &width, &height, &border,
                 &depth);
    // The root is the origin of the coordinates ClientGeometry uses, so the two rectangles compare
    // directly.
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// Judged by geometry alone, whatever _NET_WM_STATE says.
bool XSession::IsFullScreen() {
    return ClientGeometry() == ScreenGeometry();
}

std::vector<std::string> XSession::AtomList(const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display_, window_, XInternAtom(display_, property, False), 0, 1024,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        // On a type mismatch the call still succeeds but delivers no items, so the type is checked
        // here.
        if (type == XA_ATOM && format == 32) {
            // Xlib hands over 32-bit items as an array of long, also where long has 64 bits, so
            // Atom is the right step.
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(display_, atoms[i]);
                if (name != nullptr) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
        }
        XFree(data);
    }
    return names;
}

std::vector<std::string> XSession::AllowedActions() {
    return AtomList("_NET_WM_ALLOWED_ACTIONS");
}

std::vector<std::string> XSession::WindowState() {
    return AtomList("_NET_WM_STATE");
}

bool XSession::HasProperty(const std::string& name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // A length of zero fetches no value, just the type, which stays 0 for a missing property. A
    // property that exists but is empty is therefore found.
    const bool found =
        XGetWindowProperty(display_, window_, XInternAtom(display_, name.c_str(), False), 0, 0,
                           False, AnyPropertyType, &type, &format, &count, &remaining,
                           &data) == Success &&
        type != 0;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

int XSession::ClientWidth() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) ? attributes.width : 0;
}

int XSession::ClientHeight() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) ? attributes.height : 0;
}

std::string XSession::WindowClass() {
    XClassHint hint = {};
    std::string name;
    if (XGetClassHint(display_, window_, &hint)) {
        // The class is the second string of WM_CLASS; the first, the instance name, is allocated
        // too and must also be freed.
        name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}
