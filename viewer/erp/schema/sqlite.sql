-- The ERP tables as far as the viewer uses them, for the embedded SQLite database. Text compares
-- without regard to case (NOCASE folds ASCII letters only).
CREATE TABLE tblEmpresas (
  IdNumero   INTEGER NOT NULL PRIMARY KEY,
  Codigo     TEXT COLLATE NOCASE,
  NombreCial TEXT COLLATE NOCASE
);

CREATE TABLE tbcSeriesNumeracion (
  IdNumero  INTEGER NOT NULL PRIMARY KEY,
  IdEmpresa INTEGER NOT NULL,
  Codigo    TEXT COLLATE NOCASE
);

CREATE TABLE tbcCuentas (
  IdEmpresa INTEGER NOT NULL,
  IdNumero  INTEGER NOT NULL,
  Codigo    TEXT COLLATE NOCASE,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE TABLE tbcRegistrosIVA (
  IdEmpresa INTEGER NOT NULL,
  IdNumero  INTEGER NOT NULL,
  Codigo    TEXT COLLATE NOCASE,
  Nombre    TEXT COLLATE NOCASE,
  NIF       TEXT COLLATE NOCASE,
  Documento TEXT COLLATE NOCASE,
  Fecha     DATE,
  TotalFra  NUMERIC(15, 2),
  Cuenta    INTEGER,
  IdSerie   INTEGER,
  Libro     INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE TABLE tblFiles (
  IdEmpresa     INTEGER NOT NULL,
  IdNumero      INTEGER NOT NULL,
  IdTableParent INTEGER NOT NULL,
  IdItemParent  INTEGER NOT NULL,
  NombreArchivo TEXT COLLATE NOCASE NOT NULL CHECK (length(NombreArchivo) <= 255),
  Archivo       BLOB,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE INDEX tblFiles_Parent ON tblFiles (IdEmpresa, IdTableParent, IdItemParent);
