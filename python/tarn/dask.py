# SPDX-License-Identifier: MIT
"""tarn.dask: an archive converted on a Dask cluster (to come: see docs/python.md)."""
