#!/usr/bin/env python3
"""Seeded generator of a large model hierarchy export (mmh.xml) for the benchmark.

usage: gen_mmh_xml.py MEGABYTES FILE [--seed S]

The document is a "ModelHierarchy" holding groups until the file reaches the size asked for.
Each group is a mesh hierarchy with its placement (Translation, Rotation, BoundingBox),
attributes and exports, a child mesh with a box collision object (no cooking), a point light,
a light hierarchy, an ambient light, a light probe, terrain, GUI, crust, use and snap points,
and a particle emitter with an age map, a spawn volume (a vertex and an index stream) and
attachments. Numbers are printed with %.6f; the same arguments give the same bytes.
"""
import argparse
import random


def f(r):
    return "%.6f" % r.uniform(-100.0, 100.0)


def vec(r, n):
    return " ".join(f(r) for _ in range(n))


def placement(r, ind):
    return (f"{ind}<Translation>{vec(r, 3)} 1.000000</Translation>\n"
            f"{ind}<Rotation>{vec(r, 4)}</Rotation>\n"
            f"{ind}<BoundingBox>{vec(r, 3)} 1.000000 {vec(r, 3)} 1.000000</BoundingBox>\n")


def group(r, i):
    out = []
    a = out.append
    a(f'  <MeshHierarchy Name="mesh_{i}" MeshGroupName="group_{i}" ID="{i}" MaterialObject="mat_{i % 97}" '
      f'MaterialLibrary="lib_{i % 13}.mat" ShadowCasting="{i % 2}" CutAway="0" PunchThrough="{i % 3 == 0:d}">\n')
    a(placement(r, "    "))
    a(f'    <Attribute AttributeName="Category" SourceName="src_{i}"/>\n')
    a(f'    <Export TagName="Translation" ExportName="move_{i}" ControllerType="Vector4"/>\n')
    a(f'    <Export TagName="Rotation" ExportName="turn_{i}" ControllerType="Quaternion"/>\n')
    a(f'    <MeshHierarchy Name="part_{i}" MeshGroupName="part_group_{i}" ShadowCasting="1">\n')
    a(placement(r, "      "))
    a(f'      <CollisionObject Density="{f(r)}" Static="true" CollisionGroup="None">\n'
      f'        <Shape Name="box_{i}" Type="Box" DimX="1.5" DimY="2.5" DimZ="0.5" Position="{vec(r, 3)} 1" '
      f'Rotation="0 0 0 1" CollisionGroup="None" GROUP_MASK_ALL="true"/>\n'
      f'      </CollisionObject>\n')
    a('    </MeshHierarchy>\n')
    a(f'    <NodePointLight Name="light_{i}" Color="{vec(r, 3)}" Radius="{f(r)}" IntensityVariation="0.1" '
      f'IntensityPeriod="2" IntensityPeriodDelta="0.5" IsStatic="{i % 2}">\n')
    a(placement(r, "      "))
    a(f'      <Export TagName="Color" ExportName="colour_{i}" ControllerType="Color4"/>\n')
    a('    </NodePointLight>\n')
    a(f'    <NodeLightHierarchy Name="lh_{i}" Color="{vec(r, 3)}" Radius="{f(r)}"/>\n')
    a(f'    <NodeAmbientLight Name="amb_{i}" Color="{vec(r, 3)}"/>\n')
    a(f'    <NodeLightProbe Name="probe_{i}"><IrradianceMap ResName="irr_{i}"/>'
      f'<ReflectionMap ResName="refl_{i}"/></NodeLightProbe>\n')
    a(f'    <NodeTerrain Name="terrain_{i}" ID="t{i}" MaterialObject="ground" MaterialLibrary="terrain.mat"/>\n')
    a(f'    <NodeGUI Name="gui_{i}" ID="g{i}" MaterialObject="hud" MaterialLibrary="gui.mat"/>\n')
    a(f'    <NodeCrustHierarchy Name="crust_{i}" HookID="{i % 300}"/>\n')
    a(f'    <NodeUsePoint Name="use_{i}">\n{placement(r, "      ")}    </NodeUsePoint>\n')
    a(f'    <NodeSnaptoPoint Name="snap_{i}"/>\n')
    a(f'    <NodeEmitter Name="emitter_{i}" MaterialObject="spark" MaterialLibrary="fx.mat" Birthrate="{f(r)}" '
      f'BirthrateRange="1" Life="{f(r)}" LifeRange="0.5" ScaleRange="0.1" InitialSpeed="{f(r)}" '
      f'InitialSpeedRange="0.5" Acceleration="-1" InitialRotationSpeed="0.2" InitialRotationSpeedRange="0.1" '
      f'RotationalAcceleration="0" MovementSpreadUpdateDelay="0.05" SpawnSpread="{vec(r, 2)}" '
      f'MovementSpread="{vec(r, 2)}" TargetName="" TargetAttraction="0" TargetRadius="0" '
      f'OrientationBehaviour="BillboardToWorldZ" ParticleInheritance="InheritFromEmitter" EmitterType="Spray" '
      f'BirthrateInParticlesPerMeter="0" RandomInitialRotation="1" ParticlesAffectedByWind="1" '
      f'GravityMultiplier="0.5" ParticlesFollowPath="0" LinkParticlesTogether="0" UpdateOnlyWhenVisible="1" '
      f'EnableParticleCollisions="0" InheritVelocityInsteadOfPosition="0" SpawnDirectionTracksTarget="0" '
      f'KillParticleWhenTargetHit="0" PhysicsEmitter="0" PhysicsObjectSpawn="0">\n')
    a(placement(r, "      "))
    a('      <AgeMap Count="3">\n')
    for k in range(3):
        a(f'        <AgeMapElement PercentLifeElapsed="{k / 2:.6f}" XScale="{f(r)}" YScale="{f(r)}" '
          f'Color="{vec(r, 3)}" Alpha="{r.random():.6f}"/>\n')
    a('      </AgeMap>\n')
    vertices = 24
    a('      <SpawnVolume SpawnWithinVolume="1" InvertSpawnVolumeNormals="0">\n')
    a(f'        <Data Semantic="POSITION" Type="FLOAT3" ElementCount="{vertices}">{vec(r, 3 * vertices)}</Data>\n')
    idx = " ".join(str(r.randrange(vertices)) for _ in range(3 * 12))
    a(f'        <Data Semantic="Indices" IndexType="Index16" IndexCount="36" PrimitiveType="TRIANGLES">{idx}</Data>\n')
    a('      </SpawnVolume>\n')
    a('      <EmitterAttachments>\n'
      f'        <EmitterAttachment Type="Node" Name="mesh_{i}"/>\n'
      '        <EmitterAttachment Type="AllShapes" Name=""/>\n'
      '      </EmitterAttachments>\n')
    a(f'      <Export TagName="Birthrate" ExportName="rate_{i}" ControllerType="Float32"/>\n')
    a('    </NodeEmitter>\n')
    a('  </MeshHierarchy>\n')
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("megabytes", type=float)
    ap.add_argument("file")
    ap.add_argument("--seed", type=int, default=12345)
    a = ap.parse_args()
    r = random.Random(a.seed)
    limit = int(a.megabytes * 1e6)
    with open(a.file, "w", encoding="ascii", newline="\n") as out:
        head = '<?xml version="1.0" encoding="utf-8"?>\n<ModelHierarchy Name="bench" ModelDataName="bench_data">\n'
        tail = "</ModelHierarchy>\n"
        out.write(head)
        written = len(head) + len(tail)
        i = 0
        while True:
            g = group(r, i)
            if written + len(g) > limit and i > 0:
                break
            out.write(g)
            written += len(g)
            i += 1
        out.write(tail)


if __name__ == "__main__":
    main()
