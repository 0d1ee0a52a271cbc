-- Reference only: the ERP owns its SQL Server schema. These are the columns the viewer relies on,
-- in a database with a case-insensitive collation (for instance Modern_Spanish_CI_AS).
CREATE TABLE tblEmpresas (
  IdNumero   smallint      NOT NULL PRIMARY KEY,
  Codigo     nvarchar(20)  NULL,
  NombreCial nvarchar(100) NULL
);

CREATE TABLE tbcSeriesNumeracion (
  IdNumero  int          NOT NULL PRIMARY KEY,
  IdEmpresa smallint     NOT NULL,
  Codigo    nvarchar(20) NULL
);

CREATE TABLE tbcCuentas (
  IdEmpresa smallint     NOT NULL,
  IdNumero  int          NOT NULL,
  Codigo    nvarchar(20) NULL,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE TABLE tbcRegistrosIVA (
  IdEmpresa smallint      NOT NULL,
  IdNumero  int           NOT NULL,
  Codigo    nvarchar(20)  NULL,
  Nombre    nvarchar(100) NULL,
  NIF       nvarchar(20)  NULL,
  Documento nvarchar(30)  NULL,
  Fecha     datetime      NULL,
  TotalFra  decimal(15,2) NULL,
  Cuenta    int           NULL,
  IdSerie   int           NULL,
  Libro     smallint      NOT NULL DEFAULT 0,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE TABLE tblFiles (
  IdEmpresa     smallint       NOT NULL,
  IdNumero      int            NOT NULL,
  IdTableParent int            NOT NULL,
  IdItemParent  int            NOT NULL,
  NombreArchivo nvarchar(255)  NOT NULL,
  Archivo       varbinary(max) NULL,
  PRIMARY KEY (IdEmpresa, IdNumero)
);

CREATE INDEX tblFiles_Parent ON tblFiles (IdEmpresa, IdTableParent, IdItemParent);
