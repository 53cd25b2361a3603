// The OpenGL ES 1.1 entry points, loaded once through EGL, with the extensions the map uses; tests can record
// the calls made on their thread while they go on to the driver.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// X(result, name without "gl", (parameters), (arguments)) for each entry point.
// clang-format off
#define SARVIK_GL_CORE(X) \
    X(void, AlphaFunc, (GLenum func, GLfloat ref), (func, ref)) \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
    X(void, ClearDepthf, (GLfloat d), (d)) \
    X(void, ClipPlanef, (GLenum p, const GLfloat *eqn), (p, eqn)) \
    X(void, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
    X(void, DepthRangef, (GLfloat n, GLfloat f), (n, f)) \
    X(void, Fogf, (GLenum pname, GLfloat param), (pname, param)) \
    X(void, Fogfv, (GLenum pname, const GLfloat *params), (pname, params)) \
    X(void, Frustumf, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f)) \
    X(void, GetClipPlanef, (GLenum plane, GLfloat *equation), (plane, equation)) \
    X(void, GetFloatv, (GLenum pname, GLfloat *data), (pname, data)) \
    X(void, GetLightfv, (GLenum light, GLenum pname, GLfloat *params), (light, pname, params)) \
    X(void, GetMaterialfv, (GLenum face, GLenum pname, GLfloat *params), (face, pname, params)) \
    X(void, GetTexEnvfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params)) \
    X(void, GetTexParameterfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params)) \
    X(void, LightModelf, (GLenum pname, GLfloat param), (pname, param)) \
    X(void, LightModelfv, (GLenum pname, const GLfloat *params), (pname, params)) \
    X(void, Lightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param)) \
    X(void, Lightfv, (GLenum light, GLenum pname, const GLfloat *params), (light, pname, params)) \
    X(void, LineWidth, (GLfloat width), (width)) \
    X(void, LoadMatrixf, (const GLfloat *m), (m)) \
    X(void, Materialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param)) \
    X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat *params), (face, pname, params)) \
    X(void, MultMatrixf, (const GLfloat *m), (m)) \
    X(void, MultiTexCoord4f, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q)) \
    X(void, Normal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz)) \
    X(void, Orthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f)) \
    X(void, PointParameterf, (GLenum pname, GLfloat param), (pname, param)) \
    X(void, PointParameterfv, (GLenum pname, const GLfloat *params), (pname, params)) \
    X(void, PointSize, (GLfloat size), (size)) \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units)) \
    X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z)) \
    X(void, Scalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    X(void, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    X(void, TexEnvfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params)) \
    X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    X(void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params)) \
    X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    X(void, ActiveTexture, (GLenum texture), (texture)) \
    X(void, AlphaFuncx, (GLenum func, GLfixed ref), (func, ref)) \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer)) \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture)) \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage), (target, size, data, usage)) \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void *data), (target, offset, size, data)) \
    X(void, Clear, (GLbitfield mask), (mask)) \
    X(void, ClearColorx, (GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha), (red, green, blue, alpha)) \
    X(void, ClearDepthx, (GLfixed depth), (depth)) \
    X(void, ClearStencil, (GLint s), (s)) \
    X(void, ClientActiveTexture, (GLenum texture), (texture)) \
    X(void, ClipPlanex, (GLenum plane, const GLfixed *equation), (plane, equation)) \
    X(void, Color4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha)) \
    X(void, Color4x, (GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha), (red, green, blue, alpha)) \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
    X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
    X(void, CompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data), (target, level, internalformat, width, height, border, imageSize, data)) \
    X(void, CompressedTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void *data), (target, level, xoffset, yoffset, width, height, format, imageSize, data)) \
    X(void, CopyTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border), (target, level, internalformat, x, y, width, height, border)) \
    X(void, CopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height)) \
    X(void, CullFace, (GLenum mode), (mode)) \
    X(void, DeleteBuffers, (GLsizei n, const GLuint *buffers), (n, buffers)) \
    X(void, DeleteTextures, (GLsizei n, const GLuint *textures), (n, textures)) \
    X(void, DepthFunc, (GLenum func), (func)) \
    X(void, DepthMask, (GLboolean flag), (flag)) \
    X(void, DepthRangex, (GLfixed n, GLfixed f), (n, f)) \
    X(void, Disable, (GLenum cap), (cap)) \
    X(void, DisableClientState, (GLenum array), (array)) \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void *indices), (mode, count, type, indices)) \
    X(void, Enable, (GLenum cap), (cap)) \
    X(void, EnableClientState, (GLenum array), (array)) \
    X(void, Finish, (), ()) \
    X(void, Flush, (), ()) \
    X(void, Fogx, (GLenum pname, GLfixed param), (pname, param)) \
    X(void, Fogxv, (GLenum pname, const GLfixed *param), (pname, param)) \
    X(void, FrontFace, (GLenum mode), (mode)) \
    X(void, Frustumx, (GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f), (l, r, b, t, n, f)) \
    X(void, GetBooleanv, (GLenum pname, GLboolean *data), (pname, data)) \
    X(void, GetBufferParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
    X(void, GetClipPlanex, (GLenum plane, GLfixed *equation), (plane, equation)) \
    X(void, GenBuffers, (GLsizei n, GLuint *buffers), (n, buffers)) \
    X(void, GenTextures, (GLsizei n, GLuint *textures), (n, textures)) \
    X(GLenum, GetError, (), ()) \
    X(void, GetFixedv, (GLenum pname, GLfixed *params), (pname, params)) \
    X(void, GetIntegerv, (GLenum pname, GLint *data), (pname, data)) \
    X(void, GetLightxv, (GLenum light, GLenum pname, GLfixed *params), (light, pname, params)) \
    X(void, GetMaterialxv, (GLenum face, GLenum pname, GLfixed *params), (face, pname, params)) \
    X(const GLubyte*, GetString, (GLenum name), (name)) \
    X(void, GetPointerv, (GLenum pname, void **params), (pname, params)) \
    X(void, GetTexEnviv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
    X(void, GetTexEnvxv, (GLenum target, GLenum pname, GLfixed *params), (target, pname, params)) \
    X(void, GetTexParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
    X(void, GetTexParameterxv, (GLenum target, GLenum pname, GLfixed *params), (target, pname, params)) \
    X(void, Hint, (GLenum target, GLenum mode), (target, mode)) \
    X(GLboolean, IsBuffer, (GLuint buffer), (buffer)) \
    X(GLboolean, IsEnabled, (GLenum cap), (cap)) \
    X(GLboolean, IsTexture, (GLuint texture), (texture)) \
    X(void, LightModelx, (GLenum pname, GLfixed param), (pname, param)) \
    X(void, LightModelxv, (GLenum pname, const GLfixed *param), (pname, param)) \
    X(void, Lightx, (GLenum light, GLenum pname, GLfixed param), (light, pname, param)) \
    X(void, Lightxv, (GLenum light, GLenum pname, const GLfixed *params), (light, pname, params)) \
    X(void, LineWidthx, (GLfixed width), (width)) \
    X(void, LoadIdentity, (), ()) \
    X(void, LoadMatrixx, (const GLfixed *m), (m)) \
    X(void, LogicOp, (GLenum opcode), (opcode)) \
    X(void, Materialx, (GLenum face, GLenum pname, GLfixed param), (face, pname, param)) \
    X(void, Materialxv, (GLenum face, GLenum pname, const GLfixed *param), (face, pname, param)) \
    X(void, MatrixMode, (GLenum mode), (mode)) \
    X(void, MultMatrixx, (const GLfixed *m), (m)) \
    X(void, MultiTexCoord4x, (GLenum texture, GLfixed s, GLfixed t, GLfixed r, GLfixed q), (texture, s, t, r, q)) \
    X(void, Normal3x, (GLfixed nx, GLfixed ny, GLfixed nz), (nx, ny, nz)) \
    X(void, NormalPointer, (GLenum type, GLsizei stride, const void *pointer), (type, stride, pointer)) \
    X(void, Orthox, (GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f), (l, r, b, t, n, f)) \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param)) \
    X(void, PointParameterx, (GLenum pname, GLfixed param), (pname, param)) \
    X(void, PointParameterxv, (GLenum pname, const GLfixed *params), (pname, params)) \
    X(void, PointSizex, (GLfixed size), (size)) \
    X(void, PolygonOffsetx, (GLfixed factor, GLfixed units), (factor, units)) \
    X(void, PopMatrix, (), ()) \
    X(void, PushMatrix, (), ()) \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels), (x, y, width, height, format, type, pixels)) \
    X(void, Rotatex, (GLfixed angle, GLfixed x, GLfixed y, GLfixed z), (angle, x, y, z)) \
    X(void, SampleCoverage, (GLfloat value, GLboolean invert), (value, invert)) \
    X(void, SampleCoveragex, (GLclampx value, GLboolean invert), (value, invert)) \
    X(void, Scalex, (GLfixed x, GLfixed y, GLfixed z), (x, y, z)) \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
    X(void, ShadeModel, (GLenum mode), (mode)) \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask)) \
    X(void, StencilMask, (GLuint mask), (mask)) \
    X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass)) \
    X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
    X(void, TexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
    X(void, TexEnvx, (GLenum target, GLenum pname, GLfixed param), (target, pname, param)) \
    X(void, TexEnviv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params)) \
    X(void, TexEnvxv, (GLenum target, GLenum pname, const GLfixed *params), (target, pname, params)) \
    X(void, TexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels), (target, level, internalformat, width, height, border, format, type, pixels)) \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
    X(void, TexParameterx, (GLenum target, GLenum pname, GLfixed param), (target, pname, param)) \
    X(void, TexParameteriv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params)) \
    X(void, TexParameterxv, (GLenum target, GLenum pname, const GLfixed *params), (target, pname, params)) \
    X(void, TexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels)) \
    X(void, Translatex, (GLfixed x, GLfixed y, GLfixed z), (x, y, z)) \
    X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
    X(void, PointSizePointerOES, (GLenum type, GLsizei stride, const void *pointer), (type, stride, pointer))

// GL_OES_framebuffer_object
#define SARVIK_GL_OES_FRAMEBUFFER_OBJECT(X) \
    X(GLboolean, IsRenderbufferOES, (GLuint renderbuffer), (renderbuffer)) \
    X(void, BindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
    X(void, DeleteRenderbuffersOES, (GLsizei n, const GLuint *renderbuffers), (n, renderbuffers)) \
    X(void, GenRenderbuffersOES, (GLsizei n, GLuint *renderbuffers), (n, renderbuffers)) \
    X(void, RenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \
    X(void, GetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
    X(GLboolean, IsFramebufferOES, (GLuint framebuffer), (framebuffer)) \
    X(void, BindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
    X(void, DeleteFramebuffersOES, (GLsizei n, const GLuint *framebuffers), (n, framebuffers)) \
    X(void, GenFramebuffersOES, (GLsizei n, GLuint *framebuffers), (n, framebuffers)) \
    X(GLenum, CheckFramebufferStatusOES, (GLenum target), (target)) \
    X(void, FramebufferRenderbufferOES, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
    X(void, FramebufferTexture2DOES, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level)) \
    X(void, GetFramebufferAttachmentParameterivOES, (GLenum target, GLenum attachment, GLenum pname, GLint *params), (target, attachment, pname, params)) \
    X(void, GenerateMipmapOES, (GLenum target), (target))

// GL_OES_vertex_array_object
#define SARVIK_GL_OES_VERTEX_ARRAY_OBJECT(X) \
    X(void, BindVertexArrayOES, (GLuint array), (array)) \
    X(void, DeleteVertexArraysOES, (GLsizei n, const GLuint *arrays), (n, arrays)) \
    X(void, GenVertexArraysOES, (GLsizei n, GLuint *arrays), (n, arrays)) \
    X(GLboolean, IsVertexArrayOES, (GLuint array), (array))

// GL_EXT_discard_framebuffer
#define SARVIK_GL_EXT_DISCARD_FRAMEBUFFER(X) \
    X(void, DiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum *attachments), (target, numAttachments, attachments))

// GL_APPLE_framebuffer_multisample
#define SARVIK_GL_APPLE_FRAMEBUFFER_MULTISAMPLE(X) \
    X(void, RenderbufferStorageMultisampleAPPLE, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height), (target, samples, internalformat, width, height)) \
    X(void, ResolveMultisampleFramebufferAPPLE, (), ())

// Feeds one macro X to every list above, so a single line in a list is the only place an entry
// point is written down. Functions expands it twice, first for the pointers and then for the
// methods that call them. X(void, Clear, (GLbitfield mask), (mask)) becomes the field pClear and
// the method Clear(mask). Parameters and arguments are wrapped in their own parentheses so that
// their commas do not split them into further macro arguments. A new extension needs its own list
// and a line here; without that line it gets neither field nor method.
#define SARVIK_GL_ALL(X) \
    SARVIK_GL_CORE(X) \
    SARVIK_GL_OES_FRAMEBUFFER_OBJECT(X) \
    SARVIK_GL_OES_VERTEX_ARRAY_OBJECT(X) \
    SARVIK_GL_EXT_DISCARD_FRAMEBUFFER(X) \
    SARVIK_GL_APPLE_FRAMEBUFFER_MULTISAMPLE(X)
// clang-format on

namespace gl {

#ifndef NDEBUG
// Stops the program, naming the call, when the calling thread has no context of ours current or the entry
// point was never loaded: such a call would otherwise reach a null pointer, or draw into whatever another
// library left current.
void checkCall(const char* name, const void* entryPoint);
// The pointer's type differs from one entry point to the next, so it is cast to const void* to let
// one plain function check them all. The name is written ::gl::checkCall in full, so the macro
// also resolves inside other namespaces. In the wrappers it comes before the call through the
// pointer, because a check made afterwards would come too late.
#define SARVIK_GL_CHECK_CALL(name, entryPoint)                                                               \
    ::gl::checkCall(name, reinterpret_cast<const void*>(entryPoint))
#else
// With NDEBUG neither argument is evaluated, and the void expression still leaves a valid
// statement before the semicolon. Callers then have to keep the preconditions themselves: a table
// already loaded and a context current on the calling thread. The wrappers are inline, so all
// units of one program that include this header must agree on NDEBUG, or the same method would
// have two different definitions.
#define SARVIK_GL_CHECK_CALL(name, entryPoint) ((void)0)
#endif

// The calls made on one thread while it lives, by name ("glClear"), in order. One at a time per thread.
class CallRecorder {
public:
    // Nothing has to be handed to the drawing code: the wrappers find the recorder through
    // current(). A test makes one, runs the code that draws, then reads calls(), count() or
    // text(). The calls still reach the driver, so recording needs the same loaded table and
    // current context as ordinary drawing.
    CallRecorder();
    // Destroy a recorder on the thread that made it. s_current is thread-local, so code running on
    // another thread sees that thread's own pointer and cannot reach the one under which this
    // recorder was current.
    ~CallRecorder();
    // s_current holds the address of one particular object. A copy would have an address of its
    // own that no wrapper knows, and would carry the same previous_ pointer a second time, so
    // copying and assigning are both ruled out. Declaring these also suppresses the implicit
    // moves, so a recorder stays where it was constructed.
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    // Refers to the live list, not to a snapshot. Another GL call on this thread may make the
    // vector grow and move its elements, so do not hold iterators or element references across
    // drawing; copy the vector to compare two stretches of calls. The elements are C strings, and
    // == on two of them compares addresses, so wrap one in a string_view to compare its text.
    const std::vector<const char*>& calls() const { return calls_; }
    // Give the name in the form the wrappers record, prefix included: "glBindTexture", not the
    // method's name BindTexture.
    std::size_t count(std::string_view name) const;
    // Empties the list but leaves the recorder current, so later calls are still recorded. A test
    // can thus let its set-up run, clear, and then look only at the calls of the step it is about.
    // References and iterators taken from calls() into the list are invalid afterwards.
    void clear() { calls_.clear(); }
    // The calls joined by spaces, for failure messages.
    std::string text() const;

    // The recorder of the calling thread, or null.
    static CallRecorder* current() { return s_current; }
    // Keeps the pointer and does not copy the text, so the name must outlive the recorder; the
    // wrappers pass string literals, which last as long as the program. Only the name is stored:
    // arguments and results are not, so two BindTexture calls with different textures look the
    // same here. It is public because the wrappers belong to another class, and it needs no lock
    // while the recorder is reached through its own thread's pointer.
    void record(const char* name) { calls_.push_back(name); }

private:
    // One element for each recorded call, repeats included, so Clear called twice leaves two
    // entries. It grows with every call until clear() or the end of the recorder, which matters
    // for a test that draws many frames.
    std::vector<const char*> calls_;
    // A plain pointer that owns nothing: the recorder it names must be kept alive by someone else.
    // It has no initialiser here, so the constructor has to give it a value before anything reads
    // it.
    CallRecorder* previous_;
    // One pointer for each thread, so a recorder made on a test's thread neither sees nor slows
    // the calls of a render thread, and threads can record at the same time without locking. Each
    // wrapper reads it on every call, which is why the branch there is marked unlikely: outside
    // tests the cost is one thread-local read and a test for null.
    static thread_local CallRecorder* s_current;
};

// Whether a space-separated extension list (GL's or EGL's) names the extension.
bool extensionListHas(std::string_view list, std::string_view name);

// Which optional parts the driver has, read from its extension string (eglGetProcAddress answers for
// functions a driver lacks, so the pointers alone do not tell).
struct Extensions {
    // Starts false like the other flags, so a table that has not been loaded claims no optional
    // part. It stands for the framebuffer and renderbuffer calls ending in OES, GenerateMipmapOES
    // among them; ask it before the first of these, not after a failure.
    bool framebufferObject = false;
    // Vertex array objects keep the array pointers and their enabled state together, so one
    // BindVertexArrayOES restores them. Where this is false, that state has to be set again with
    // calls such as VertexPointer and EnableClientState whenever another drawing has changed it.
    bool vertexArrayObject = false;
    // Discarding only tells the driver that the contents of the named attachments need not be
    // kept. Code that finds this false can leave the call out and still get the same picture, at
    // the price of memory traffic.
    bool discardFramebuffer = false;
    // Covers a pair of calls that belong together: samples are drawn into storage made by
    // RenderbufferStorageMultisampleAPPLE, then ResolveMultisampleFramebufferAPPLE reduces them to
    // a plain framebuffer. The resolve takes no arguments because it works on the framebuffers
    // bound for reading and for drawing, so both must be bound first.
    bool appleMultisample = false;
};

// A table with one driver pointer and one const method for each entry point. A call such as
// Clear(mask) first adds "glClear" to the calling thread's recorder if there is one, then passes
// the debug check, then goes through pClear and returns its result. Since the recording comes
// first, a call that the check stops is already in the list. The methods drop the gl prefix, which
// keeps them apart from the functions declared in gl.h, and being const they can be used through
// the reference functions() returns.
class Functions {
public:
// Declares a pointer to a function; for Clear it reads void (GL_APIENTRY* pClear)(GLbitfield mask)
// = nullptr. GL_APIENTRY is the calling convention the GL headers give their own functions, and
// the pointer type must carry it to match the driver. Starting at null is what lets checkCall tell
// an entry point that was never loaded from one that was.
#define SARVIK_GL_POINTER(result, name, params, args) result(GL_APIENTRY* p##name) params = nullptr;
    // These pointers are public fields, but drawing code should call the methods: a call made
    // straight through pClear is neither recorded nor checked. Both expansions use the same list,
    // so a pointer without its method, or a method without its pointer, cannot arise.
    SARVIK_GL_ALL(SARVIK_GL_POINTER)
#undef SARVIK_GL_POINTER

#define SARVIK_GL_WRAPPER(result, name, params, args)                                                        \
    result name params const {                                                                               \
        if (CallRecorder* recorder = CallRecorder::current()) [[unlikely]]                                   \
            recorder->record("gl" #name);                                                                    \
        SARVIK_GL_CHECK_CALL("gl" #name, p##name);                                                           \
        return p##name args;                                                                                 \
    }
    SARVIK_GL_ALL(SARVIK_GL_WRAPPER)
#undef SARVIK_GL_WRAPPER

    const Extensions& extensions() const {
        // Makes no GL call, so it needs no current context and leaves no trace in a recorder.
        // Before load() has run, it reports every optional part as absent.
        return extensions_;
    }

private:
    // load() is private because it is only right at one moment, with a context current on the
    // calling thread; Context is let in to choose that moment. Other code gets the table as const
    // from functions() and cannot load it. The declaration names gl::Context without needing its
    // header.
    friend class Context;
    // Loads every entry point; the extensions are read from the context current on this thread.
    void load();
    // Describes the driver behind the context that was current when load() ran. The table is
    // shared by the whole process, so contexts made later are judged by the same flags.
    Extensions extensions_;
    // A new table is consistent in its empty state: this is false, the pointers are null and the
    // extension flags are false.
    bool loaded_ = false;
};

// The process's table, loaded by the first context made (gl::Context::create).
const Functions& functions();

} // namespace gl
