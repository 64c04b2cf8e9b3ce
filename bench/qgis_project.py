#!/usr/bin/python3
"""Writes the QGIS project bench/compare.sh serves through QGIS Server: one raster layer, published
as a WCS coverage under the layer's name.

    qgis_project.py RASTER PROJECT URL NAME

Run with Debian's python3 (python3-qgis) and QT_QPA_PLATFORM=offscreen.
"""
import sys

from qgis.core import QgsApplication, QgsProject, QgsRasterLayer


def main(raster, project_path, url, name):
    app = QgsApplication([], False)
    app.initQgis()
    try:
        layer = QgsRasterLayer(raster, name, "gdal")
        if not layer.isValid():
            sys.exit(f"cannot open {raster}")
        project = QgsProject.instance()
        project.setTitle(name)
        project.setCrs(layer.crs())
        project.addMapLayer(layer)
        # The server publishes a layer as a coverage only when the project lists it.
        project.writeEntry("WCSLayers", "/", [layer.id()])
        project.writeEntry("WCSUrl", "/", url)
        project.writeEntry("WMSServiceCapabilities", "/", True)
        project.writeEntry("WMSServiceTitle", "/", name)
        if not project.write(project_path):
            sys.exit(f"cannot write {project_path}")
        project.clear()
    finally:
        app.exitQgis()


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
