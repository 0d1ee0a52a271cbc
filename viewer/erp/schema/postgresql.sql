-- The ERP tables as far as the viewer uses them, for PostgreSQL. Text compares without regard to
-- case through citext (the extension is created by a superuser beforehand:
-- CREATE EXTENSION IF NOT EXISTS citext).
CREATE TABLE tblEmpresas (
  IdNumero   integer NOT NULL PRIMARY KEY,
  Codigo     citext,
  NombreCial citext
);

CREATE TABLE tbcSeriesNumeracion (
  IdNumero  integer NOT NULL PRIMARY KEY,
  IdEmpresa integer NOT NULL,
  Codigo    citext
);

CREATE TABLE tbcCuentas (
  IdEmpresa integer NOT NULL,
  IdNumero  integer NOT NULL,
  Codigo    citext,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE TABLE tbcRegistrosIVA (
  IdEmpresa integer NOT NULL,
  IdNumero  integer NOT NULL,
  Codigo    citext,
  Nombre    citext,
  NIF       citext,
  Documento citext,
  Fecha     date,
  TotalFra  numeric(15, 2),
  Cuenta    integer,
  IdSerie   integer,
  Libro     integer NOT NULL DEFAULT 0,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE TABLE tblFiles (
  IdEmpresa     integer NOT NULL,
  IdNumero      integer NOT NULL,
  IdTableParent integer NOT NULL,
  IdItemParent  integer NOT NULL,
  NombreArchivo citext NOT NULL CHECK (length(NombreArchivo) <= 255),
  Archivo       bytea,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE INDEX tblFiles_Parent ON tblFiles (IdEmpresa, IdTableParent, IdItemParent);
