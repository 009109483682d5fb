/*
 * Reads a PSD into a table of its own, cleans the layer names there, and then moves header, count
 * and layers into the document. Each way the reading can end, exceptions included, is turned into
 * an outcome, so the caller has one result to look at.
 */
#include "LoadCommand.h"

#include "NameRules.h"
#include "platform/FileErrors.h"
#include "psd/ByteSource.h"

#include <memory>

namespace psdkvx {

TLoadResult LoadDocument(TDocument& document, const std::string& path, const TLoadOptions& options) {
    TLoadResult result;
    try {
        // Read beside the document and moved in once complete: whoever shows the document
        // meanwhile never sees it half-read.
        std::uint16_t layerCount = 0;
        auto layers = std::make_unique<TPSDLayerRecordArray>();
        std::shared_ptr<const TByteSource> source = OpenDocumentFile(path);
        const TReadResult read = LoadPSD(source, path,
                                         {.OnlyLayerInfo = options.OnlyLayerInfo,
                                          .Pixels = options.Pixels,
                                          .Threads = options.Jobs,
                                          .Progress = options.Progress,
                                          .ChecksumChannelData = options.ChecksumChannelData},
                                         layerCount, *layers);
        // Set before the refusal is looked at, so that a refused file gives the document its name
        // too.
        document.FileName = path;
        result.Header = read.Header;
        if (read.Outcome == TReadOutcome::Refused) {
            result.Outcome = read.HeaderCutShort ? TLoadOutcome::Damaged : TLoadOutcome::Refused;
            result.Refusal = read.Refusal;
            result.Error = read.HeaderCutShort;
            return result;
        }
        // Names are cleaned before repeats are looked for: two names that differ in the file but
        // are the same once cleaned count as repeated.
        for (TPSDLayerRecord& record : layers->InUse(layerCount))
            record.Name = CleanName(record.Name);
        document.Header = *read.Header;
        document.LayerCount = layerCount;
        document.Layers = std::move(*layers);
        result.RepeatedLayers = RepeatedNameLayers(document);
        if (options.Pixels == TPixels::OnDemand) result.Source = std::move(source);
    } catch (const EReadStopped&) {
        // A fresh result is returned, and the document's file name is not touched, unlike in the
        // handlers below.
        return {.Outcome = TLoadOutcome::Stopped};
    } catch (const EFOpenError&) {
        // This handler has to stand before the general one, which would otherwise report a file
        // that cannot be opened as Failed.
        document.FileName = path;
        return {.Outcome = TLoadOutcome::CannotOpen, .Error = std::current_exception()};
    } catch (...) {
        document.FileName = path;
        return {.Outcome = TLoadOutcome::Failed, .Error = std::current_exception()};
    }
    return result;
}

} // namespace psdkvx
