/*
 * Publishes the raster files of one folder as COM datasets. The factory checks that a path names
 * an existing folder and creates a workspace on it; the workspace hands out enumerators, one for
 * each request, over a list of file paths held by shared pointer and not changed here. An
 * enumerator opens files as the caller steps through it, passing over those that yield no dataset.
 * Enumerators and dataset entries are both given the workspace they came from.
 */
#include <gdal_priv.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "host/com/com_guard.h"
#include "host/core/object_factory.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/gdal_support.h"
#include "host/workspace/class_ids.h"
#include "host/workspace/dataset_files.h"
#include "host/workspace/interfaces.h"

namespace {

// Opens one listed file; null (with a log entry where it matters) when it is not a dataset
// this workspace publishes.
ComPtr<IDataset> OpenListedFile(const std::filesystem::path& file, LONG type,
                                IWorkspace* workspace) {
    const std::string path = file.string();
    std::shared_ptr<DatasetHandle> handle;
    // Any result but S_OK, other success codes included, leaves the file out of the enumeration.
    if (OpenDatasetHandle(path, handle, true) != S_OK) return {};
    // A container can open and still have no raster band of its own. The log entry carries S_OK
    // because the skip is not an error for the caller: the enumeration goes on with the next file.
    if (handle->Metadata().BandCount() == 0) {
        LogHostFailure("workspace dataset skipped", path + " holds only subdatasets", S_OK);
        return {};
    }
    // A file's dataset is named after the file, whose name its handle already holds.
    DatasetEntry entry{handle->fileBased ? std::u16string() : Utf8ToUtf16(file.filename().string()),
                       type, ComPtr<IWorkspace>(workspace), {}};
    // The handle is moved away here, so the entry, which reads handle->fileBased, has to be
    // complete before this call.
    ComPtr<IRasterDataset2> dataset = MakeGdalRasterDataset(std::move(handle), std::move(entry));
    if (!dataset) return {};
    return dataset.As<IDataset>();
}

// A cursor over a fixed file list. Its only changing state is the index m_next, so enumerators
// that share a list do not disturb each other's position.
class DatasetEnumerator final : public ComObject<IEnumDataset> {
  public:
    DatasetEnumerator(std::shared_ptr<const std::vector<std::filesystem::path>> files, LONG type,
                      IWorkspace* workspace)
        : m_files(std::move(files)), m_type(type), m_workspace(workspace) {}

    HRESULT Reset() override {
        // Only the index goes back; opened datasets are not kept, so a second pass opens the files
        // again.
        m_next = 0;
        return S_OK;
    }
    HRESULT Next(IDataset** dataset) override {
        return GuardComCall([&]() -> HRESULT {
            if (dataset == nullptr) return E_POINTER;
            *dataset = nullptr;
            // One call may try several files. With files a, b and c where b yields no dataset, the
            // first call returns a; the second tries b, gets null, goes on to c and returns it,
            // leaving m_next at 3.
            while (m_next < m_files->size()) {
                // The index advances before the open starts, so a file whose open throws is not
                // tried again by the next call.
                ComPtr<IDataset> opened =
                    OpenListedFile((*m_files)[m_next++], m_type, m_workspace.Get());
                if (opened) {
                    *dataset = opened.Detach();
                    return S_OK;
                }
            }
            // m_next stays at the list's size, so later calls also give S_FALSE until Reset.
            return S_FALSE;
        });
    }

  private:
    std::shared_ptr<const std::vector<std::filesystem::path>> m_files;
    LONG m_type;
    // Held by the enumerator because it may be used after the caller has let go of the workspace.
    ComPtr<IWorkspace> m_workspace;
    size_t m_next = 0;
};

class FileWorkspace final : public ComObject<IWorkspace> {
  public:
    explicit FileWorkspace(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    HRESULT get_PathName(BSTR* path) override {
        if (path == nullptr) return E_POINTER;
        *path = SysAllocStringView(Utf8ToUtf16(m_folder.string()));
        return *path ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_Datasets(LONG datasetType, IEnumDataset** datasets) override {
        if (datasets == nullptr) return E_POINTER;
        *datasets = nullptr;
        // A type that is not handled here is no error: the caller gets S_OK and an enumerator
        // whose first Next gives S_FALSE.
        if (datasetType != DT_RasterFile && datasetType != DT_MosaicDefinition) {
            // Other kinds of dataset do not occur in a file workspace.
            *datasets = MakeComInterface<IEnumDataset, DatasetEnumerator>(
                            std::make_shared<const std::vector<std::filesystem::path>>(),
                            datasetType, this)
                            .Detach();
            return *datasets ? S_OK : E_OUTOFMEMORY;
        }
        // Building the list and the enumerator can run out of memory, and that exception must not
        // cross the COM boundary.
        try {
            *datasets = MakeComInterface<IEnumDataset, DatasetEnumerator>(
                            SharedDatasetFiles(m_folder, datasetType), datasetType, this)
                            .Detach();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return *datasets ? S_OK : E_OUTOFMEMORY;
    }

  private:
    std::filesystem::path m_folder;
};

class FileWorkspaceFactory final : public ComObject<IWorkspaceFactory> {
  public:
    HRESULT OpenFromFile(BSTR path, IWorkspace** workspace) override {
        return GuardComCall([&]() -> HRESULT {
            if (workspace == nullptr) return E_POINTER;
            *workspace = nullptr;
            const std::filesystem::path folder = Utf16ToUtf8(BstrView(path));
            // With an error_code, is_directory answers false for a path it cannot examine instead
            // of throwing, so that case ends in E_INVALIDARG as well.
            std::error_code error;
            if (folder.empty() || !std::filesystem::is_directory(folder, error))
                return LogHostFailure("workspace", "no folder " + folder.string(), E_INVALIDARG);
            *workspace = MakeComInterface<IWorkspace, FileWorkspace>(folder).Detach();
            return *workspace ? S_OK : E_OUTOFMEMORY;
        });
    }
};

const HostClassRegistrar g_workspaceFactoryClass(CLSID_FileWorkspaceFactory,
                                                 CreateComObjectFor<FileWorkspaceFactory>);

}  // namespace
