/*
 * Copies a compound file between disk or memory and a tree of CompoundEntry values, using libgsf.
 * Reading opens an input, wraps it as an OLE file and walks its storages recursively, so the
 * finished tree owns its bytes and needs no libgsf object. Writing walks the tree the same way
 * into a memory sink, and the file at the path is touched only after the whole result has been
 * built. Failures of libgsf reach the caller as SheetError.
 */
#include "sheet/compound_file.h"

#include "platform/file_replacement.h"
#include "sheet/sheet_error.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace {

// Every public entry point calls this before it uses libgsf; call_once lets several threads arrive
// together and still initialises the library once.
void ensureGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Takes over the error and frees it, so the caller must not use the pointer afterwards. A null
// error gives a fixed text.
QString takeError(GError *error)
{
    if (!error)
        return QStringLiteral("unknown error");
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

// Holds one GObject reference until the end of a scope.
template <typename T>
class GRef
{
public:
    // Takes over the caller's reference without adding one, which suits the new objects that
    // libgsf hands out.
    explicit GRef(T *object = nullptr) : m_object(object) {}
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    // A copy would release the same reference twice.
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object;
};

// Fills entry from an open storage and calls itself for each storage inside; path serves only the
// error messages.
void readStorage(GsfInfile *storage, CompoundEntry &entry, const QString &path)
{
    if (GSF_IS_INFILE_MSOLE(storage))
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(storage), entry.classId.data());
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        GRef<GsfInput> input(gsf_infile_child_by_index(storage, i));
        if (!input)
            throw SheetError(QStringLiteral("Cannot read entry %1 of %2").arg(i).arg(path));
        CompoundEntry child;
        child.name = QByteArray(gsf_input_name(input.get()));
        // The children of an OLE file can all be GsfInfile objects, so the type alone does not
        // tell a storage. The count does: it is negative for a stream, and 0 for an empty storage,
        // which is kept as a storage.
        if (GSF_IS_INFILE(input.get()) && gsf_infile_num_children(GSF_INFILE(input.get())) >= 0) {
            child.isStorage = true;
            readStorage(GSF_INFILE(input.get()), child, path);
        } else {
            const gsf_off_t size = gsf_input_size(input.get());
            child.data.resize(static_cast<qsizetype>(size));
            // A null result means a failed read, so an empty stream skips the call and simply
            // keeps empty data.
            if (size > 0
                && !gsf_input_read(input.get(), static_cast<size_t>(size),
                                   reinterpret_cast<guint8 *>(child.data.data())))
                throw SheetError(QStringLiteral("Cannot read stream %1 of %2")
                                     .arg(QString::fromUtf8(child.name), path));
        }
        entry.children.push_back(std::move(child));
    }
}

// Mirror of readStorage: creates the children in the order of the tree, depth first, and finishes
// each one before the next is created. The caller closes storage itself.
void writeStorage(GsfOutfile *storage, const CompoundEntry &entry, const QString &path)
{
    static const std::array<unsigned char, 16> noClass{};
    // An all-zero class id stands for none and is not written.
    if (entry.classId != noClass)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(storage), entry.classId.data());
    for (const CompoundEntry &child : entry.children) {
        GRef<GsfOutput> output(
            gsf_outfile_new_child(storage, child.name.constData(), child.isStorage));
        if (!output)
            throw SheetError(QStringLiteral("Cannot create entry %1 in %2")
                                 .arg(QString::fromUtf8(child.name), path));
        if (child.isStorage) {
            writeStorage(GSF_OUTFILE(output.get()), child, path);
        } else if (!child.data.isEmpty()
                   && !gsf_output_write(output.get(), static_cast<size_t>(child.data.size()),
                                        reinterpret_cast<const guint8 *>(child.data.constData()))) {
            throw SheetError(QStringLiteral("Cannot write stream %1 of %2")
                                 .arg(QString::fromUtf8(child.name), path));
        }
        // Closed by hand because the release in GRef reports nothing; a failed close has to stop
        // the save.
        if (!gsf_output_close(output.get()))
            throw SheetError(QStringLiteral("Cannot finish entry %1 of %2")
                                 .arg(QString::fromUtf8(child.name), path));
    }
}

} // namespace

const CompoundEntry *CompoundEntry::child(const QByteArray &childName) const
{
    for (const CompoundEntry &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

// Looks at direct children only and compares names byte by byte. The pointer refers into the
// children vector, so adding or removing children there can invalidate it.
CompoundEntry *CompoundEntry::child(const QByteArray &childName)
{
    for (CompoundEntry &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

namespace {

CompoundEntry readCompoundInput(GsfInput *input, const QString &path)
{
    GError *error = nullptr;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input, &error));
    if (!ole)
        throw SheetError(
            QStringLiteral("%1 is not an Excel 97-2003 workbook: %2").arg(path, takeError(error)));
    CompoundEntry root;
    // The root has no name of its own; the file's top-level entries become its children.
    root.isStorage = true;
    readStorage(ole.get(), root, path);
    return root;
}

} // namespace

CompoundEntry readCompoundFile(const QString &path)
{
    ensureGsf();
    GError *error = nullptr;
    GRef<GsfInput> input(gsf_input_stdio_new(path.toLocal8Bit().constData(), &error));
    if (!input)
        throw SheetError(QStringLiteral("Cannot open %1: %2").arg(path, takeError(error)));
    return readCompoundInput(input.get(), path);
}

CompoundEntry readCompoundBytes(const QByteArray &bytes, const QString &name)
{
    ensureGsf();
    // The input only borrows the bytes, which outlive it here.
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()),
                                              bytes.size(), FALSE));
    if (!input)
        throw SheetError(QStringLiteral("Cannot read %1: no memory input").arg(name));
    return readCompoundInput(input.get(), name);
}

void writeCompoundFile(const QString &path, const CompoundEntry &root)
{
    ensureGsf();
    // The compound file is built in memory and then replaces the file at
    // path: a failed save leaves an existing file as it was and no temporary
    // file behind.
    GRef<GsfOutput> sink(gsf_output_memory_new());
    // Without a sink ole stays empty too, so the one check below covers both failures.
    GRef<GsfOutfile> ole(sink ? gsf_outfile_msole_new(sink.get()) : nullptr);
    if (!ole)
        throw SheetError(QStringLiteral("Cannot create %1: no compound file writer").arg(path));
    writeStorage(ole.get(), root, path);
    // Closing the compound file closes its sink.
    if (!gsf_output_close(GSF_OUTPUT(ole.get())) || gsf_output_error(sink.get())) {
        // This error still belongs to the sink and must not go through takeError, which would free
        // it. It can be null when only the close failed.
        const GError *sinkError = gsf_output_error(sink.get());
        throw SheetError(QStringLiteral("Cannot save %1: %2")
                             .arg(path, sinkError ? QString::fromUtf8(sinkError->message)
                                                  : QStringLiteral("write failed")));
    }
    // Size and bytes are taken after the close, which completes the file's structure. The bytes
    // belong to the sink, which lives until the function returns.
    const auto size = static_cast<qint64>(gsf_output_size(sink.get()));
    const char *bytes = reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get())));
    try {
        replaceFileContents(path, QByteArrayView(bytes, size));
    } catch (const FileReplaceError &error) {
        throw SheetError(error.message());
    }
}
