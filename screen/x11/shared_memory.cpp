// MIT-SHM's requests, written here: the extension library would load at
// every start for the five of them the presentation makes.
#include <cstdlib>

#include "screen/x11/x11.h"

// Last, for its macros.
#include "screen/x11/requests.h"

namespace x11 {

namespace {

// The requests, as the extension's protocol numbers them.
constexpr CARD8 ATTACH = 1;
constexpr CARD8 DETACH = 2;
constexpr CARD8 PUT_IMAGE = 3;
constexpr CARD8 GET_IMAGE = 4;

// The structs here are laid out as the bytes on the wire, so field order and widths must stay as
// they are. _XGetRequest fills in extension and length, StartRequest fills in request, and the
// caller sets the rest. The length counts units of four bytes: 16 bytes here make 4.
struct AttachRequest {
    CARD8 extension;
    CARD8 request;
    CARD16 length;
    CARD32 segment;
    CARD32 shmid;
    BOOL readOnly;
    BYTE pad[3];
};

struct DetachRequest {
    CARD8 extension;
    CARD8 request;
    CARD16 length;
    CARD32 segment;
};

// The source corner is unsigned, as it lies within the image, while the destination is signed and
// may start left of or above the drawable.
struct PutImageRequest {
    CARD8 extension;
    CARD8 request;
    CARD16 length;
    CARD32 drawable;
    CARD32 gc;
    CARD16 totalWidth;
    CARD16 totalHeight;
    CARD16 srcX;
    CARD16 srcY;
    CARD16 srcWidth;
    CARD16 srcHeight;
    INT16 dstX;
    INT16 dstY;
    CARD8 depth;
    CARD8 format;
    BOOL sendEvent;
    BYTE pad;
    CARD32 segment;
    CARD32 offset;
};

struct GetImageRequest {
    CARD8 extension;
    CARD8 request;
    CARD16 length;
    CARD32 drawable;
    INT16 x;
    INT16 y;
    CARD16 width;
    CARD16 height;
    CARD32 planeMask;
    CARD8 format;
    BYTE pad[3];
    CARD32 segment;
    CARD32 offset;
};

// Exactly as large as Xlib's xReply, so that _XReply can write straight into it with no extra
// words to read.
struct GetImageReply {
    BYTE type;
    CARD8 depth;
    CARD16 sequence;
    CARD32 length;
    CARD32 visual;
    CARD32 size;
    CARD32 pad[4];
};

static_assert(sizeof(AttachRequest) == 16 && sizeof(DetachRequest) == 8 &&
                  sizeof(PutImageRequest) == 40 && sizeof(GetImageRequest) == 32 &&
                  sizeof(GetImageReply) == 32,
              "the protocol's sizes");

// Holds only for images from ShmCreateImage, which keeps the segment's record in obdata; that
// record must outlive the image.
const ShmSegmentInfo& SegmentOf(const XImage* image) {
    return *reinterpret_cast<const ShmSegmentInfo*>(image->obdata);
}

// The server maps the segment at an address of its own, so it is told a distance: data at 0x1400
// in a segment mapped at 0x1000 gives 1024. The image's data must already point into the segment.
CARD32 OffsetIn(const XImage* image) {
    return static_cast<CARD32>(image->data - SegmentOf(image).shmaddr);
}

// The record alone: the pixels are the segment's, and the segment's record
// is the caller's.
int DestroyImageRecord(XImage* image) {
    std::free(image);
    return 1;
}

}  // namespace

// Returns 0 where the server lacks the extension, a number no extension is given. The requests
// below read presentation.shmOpcode and do not check it.
int ShmOpcode(Display* display) {
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    return XQueryExtension(display, "MIT-SHM", &opcode, &firstEvent, &firstError) ? opcode : 0;
}

XImage* ShmCreateImage(Display* display, Visual* visual, int depth, int format, char* data,
                       ShmSegmentInfo* shm, int width, int height) {
    // With 0 bytes per line Xlib works out the row length from the width, padded to 32 bits. A
    // null data is accepted here, but must be set before the image is put or read into.
    XImage* image =
        XCreateImage(display, visual, static_cast<unsigned>(depth), format, 0, data,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    image->obdata = reinterpret_cast<char*>(shm);
    image->f.destroy_image = DestroyImageRecord;
    return image;
}

// Waits for no answer: a refusal reaches the error handler later, so a caller that must know has
// to sync. The id is chosen on this side, which lets later requests name the segment at once.
void ShmAttach(Display* display, ShmSegmentInfo* shm) {
    shm->shmseg = XAllocID(display);
    LockDisplay(display);
    auto* request = StartRequest<AttachRequest>(display, presentation.shmOpcode, ATTACH);
    request->segment = static_cast<CARD32>(shm->shmseg);
    request->shmid = static_cast<CARD32>(shm->shmid);
    request->readOnly = shm->readOnly ? xTrue : xFalse;
    FinishRequest(display);
}

// Leaves this process's own mapping and the record's id untouched. The server takes requests in
// order, so puts made earlier still find the segment.
void ShmDetach(Display* display, ShmSegmentInfo* shm) {
    LockDisplay(display);
    auto* request = StartRequest<DetachRequest>(display, presentation.shmOpcode, DETACH);
    request->segment = static_cast<CARD32>(shm->shmseg);
    FinishRequest(display);
}

void ShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int srcX, int srcY,
                 int dstX, int dstY, unsigned width, unsigned height, bool sendEvent) {
    LockDisplay(display);
    // Changes to the GC wait in Xlib until a request uses it.
    FlushGC(display, gc);
    // Started only after FlushGC, which may put a request of its own in the buffer.
    auto* request = StartRequest<PutImageRequest>(display, presentation.shmOpcode, PUT_IMAGE);
    request->drawable = static_cast<CARD32>(drawable);
    request->gc = static_cast<CARD32>(XGContextFromGC(gc));
    // The whole image's size, from which the server finds where each row starts; the source
    // rectangle below only selects a part.
    request->totalWidth = static_cast<CARD16>(image->width);
    request->totalHeight = static_cast<CARD16>(image->height);
    request->srcX = static_cast<CARD16>(srcX);
    request->srcY = static_cast<CARD16>(srcY);
    request->srcWidth = static_cast<CARD16>(width);
    request->srcHeight = static_cast<CARD16>(height);
    request->dstX = static_cast<INT16>(dstX);
    request->dstY = static_cast<INT16>(dstY);
    request->depth = static_cast<CARD8>(image->format == XYBitmap ? 1 : image->depth);
    request->format = static_cast<CARD8>(image->format);
    request->sendEvent = sendEvent ? xTrue : xFalse;
    request->segment = static_cast<CARD32>(SegmentOf(image).shmseg);
    request->offset = OffsetIn(image);
    FinishRequest(display);
}

// Fills the whole image from the drawable, starting at x, y, and waits a round trip for the reply;
// once it returns true the pixels are in the segment.
bool ShmGetImage(Display* display, Drawable drawable, XImage* image, int x, int y,
                 unsigned long planeMask) {
    LockDisplay(display);
    auto* request = StartRequest<GetImageRequest>(display, presentation.shmOpcode, GET_IMAGE);
    request->drawable = static_cast<CARD32>(drawable);
    request->x = static_cast<INT16>(x);
    request->y = static_cast<INT16>(y);
    request->width = static_cast<CARD16>(image->width);
    request->height = static_cast<CARD16>(image->height);
    request->planeMask = static_cast<CARD32>(planeMask);
    request->format = static_cast<CARD8>(image->format);
    request->segment = static_cast<CARD32>(SegmentOf(image).shmseg);
    request->offset = OffsetIn(image);
    GetImageReply reply = {};
    // A segment the server did not attach brings an error in the reply's place.
    const bool answered = _XReply(display, reinterpret_cast<xReply*>(&reply), 0, xFalse) != 0;
    // The display stays locked until the reply has been read.
    FinishRequest(display);
    return answered;
}

}  // namespace x11
